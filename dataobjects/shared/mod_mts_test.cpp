#include "dataobjects/shared/mod_mts.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/machine/test_support.h"

namespace dataobjects {
namespace {

using namespace platform::com;

class Probe : public ComObject<IDispatch> {
 public:
  Variant Invoke(std::string_view, InvokeKind, std::vector<Variant>&) override {
    MethodCall call(*this);
    std::shared_ptr<ObjectContext> ctx = GetObjectContext();
    return Variant(ctx && ctx->IsInTransaction());
  }
};

void registerProbes() {
  static const bool once = [] {
    registerBuiltinClass({Guid::literal("{9A000000-0000-0000-0000-000000000001}"), "DOTest.Probe",
                          TransactionAttribute::Required},
                         [] { return query<IUnknown>(makeObject<Probe>()); });
    registerBuiltinClass({Guid::literal("{9A000000-0000-0000-0000-000000000002}"), "DOTest.Broken",
                          TransactionAttribute::Required},
                         []() -> ComPtr<IUnknown> { throw ComError(-2147467259, "ADODB.Connection", "no driver"); });
    return true;
  }();
  (void)once;
}

class IMissing : public IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{9A000000-0000-0000-0000-0000000000FF}");
};

bool inTransaction(const ComPtr<IUnknown>& o) {
  std::vector<Variant> none;
  return CBool(query<IDispatch>(o)->Invoke("", InvokeKind::Method, none));
}

TEST(InstantiateObjectTest, PlainWithoutAContextJoinedThroughOne) {
  registerProbes();
  EXPECT_FALSE(inTransaction(modMTS::InstantiateObject(nullptr, "DOTest.Probe")));

  std::shared_ptr<ObjectContext> root = ObjectContext::create(nullptr, TransactionAttribute::Required);
  ContextCall call(root);
  ComPtr<IUnknown> child = modMTS::InstantiateObject(root, "DOTest.Probe");
  EXPECT_TRUE(inTransaction(child));
  EXPECT_EQ(query<IObjectContextHost>(child)->objectContext()->transaction(), root->transaction());
}

TEST(InstantiateObjectTest, FailuresNameTheProgId) {
  platform::machine::TestMachine machine;  // an unknown ProgID is looked up in the machine's registry
  registerProbes();
  struct Case {
    const char* progId;
    int32_t number;
    const char* source;
  } cases[] = {{"No.Such", 429, "*modMTS.InstantiateObject [No.Such]"},
               {"DOTest.Broken", -2147467259, "*modMTS.InstantiateObject [DOTest.Broken]"}};
  for (const Case& c : cases) {
    for (auto ctx : {std::shared_ptr<ObjectContext>(), ObjectContext::create(nullptr, TransactionAttribute::Required)}) {
      try {
        modMTS::InstantiateObject(ctx, c.progId);
        FAIL();
      } catch (const ComError& e) {
        EXPECT_EQ(e.number(), c.number);
        EXPECT_EQ(e.source(), c.source);
      }
    }
  }
  try {
    modMTS::InstantiateObjectAs<IMissing>(nullptr, "DOTest.Probe");
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), kENoInterface);
    EXPECT_EQ(e.source(), "*modMTS.InstantiateObject [DOTest.Probe]");
  }
}

}  // namespace
}  // namespace dataobjects
