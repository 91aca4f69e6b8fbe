#include "platform/com/object_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error.h"
#include "platform/com/object.h"

namespace platform::com {
namespace {

// Records what happened to each enlisted resource, in order.
struct Journal {
  std::vector<std::string> events;
};

class Resource : public TransactionResource {
 public:
  Resource(Journal& j, std::string name, bool failCommit = false) : j_(j), name_(std::move(name)), fail_(failCommit) {}
  void commit() override {
    if (fail_) throw ComError(-2147217900, "commit failed");
    j_.events.push_back("commit " + name_);
  }
  void rollback() override { j_.events.push_back("rollback " + name_); }

 private:
  Journal& j_;
  std::string name_;
  bool fail_;
};

class IWorker : public IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{11111111-2222-3333-4444-555555555555}");
  // Enlists `name`, creates `childProgId` (if any) through the context and lets it work, then votes.
  virtual void Work(const std::string& name, bool complete, const std::string& childProgId, bool childComplete) = 0;

 protected:
  ~IWorker() = default;
};

Journal g_journal;

class Worker : public ComObject<IWorker> {
 public:
  void Work(const std::string& name, bool complete, const std::string& child, bool childComplete) override {
    ContextCall call(objectContext());
    std::shared_ptr<ObjectContext> ctx = GetObjectContext();
    ASSERT_TRUE(ctx);
    if (Transaction* t = currentTransaction()) {
      if (!t->find(name)) t->enlist(name, std::make_shared<Resource>(g_journal, name));
    }
    if (!child.empty()) {
      ComPtr<IWorker> w = query<IWorker>(ctx->CreateInstance(child));
      w->Work(name + "/child", childComplete, "", true);
    }
    if (complete) ctx->SetComplete();
    else ctx->SetAbort();
  }
};

struct Classes {
  Classes() {
    for (auto [progId, attr] : {std::pair{"Test.Required", TransactionAttribute::Required},
                                {"Test.RequiresNew", TransactionAttribute::RequiresNew},
                                {"Test.Supported", TransactionAttribute::Supported},
                                {"Test.NotSupported", TransactionAttribute::NotSupported}}) {
      Guid g{};
      g.bytes[0] = static_cast<uint8_t>(attr);
      g.bytes[15] = 0x77;
      registerBuiltinClass({g, progId, attr}, [] { return query<IUnknown>(makeObject<Worker>()); });
    }
  }
};

ComPtr<IWorker> root(const char* progId) {
  static Classes classes;
  g_journal.events.clear();
  // A root as a configured client creates it: with a context of its own and no creator.
  auto cls = detail::resolve(progId, nullptr);
  return query<IWorker>(detail::activate(*cls, true, nullptr));
}

TEST(ObjectContextTest, NoneOutsideComPlus) {
  EXPECT_EQ(GetObjectContext(), nullptr);
  EXPECT_EQ(currentTransaction(), nullptr);
  static Classes classes;
  // A class that the catalog does not configure is a plain object: its calls see no context.
  ComPtr<IWorker> plain = query<IWorker>(CreateObject("Test.Required"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(query<IObjectContextHost>(plain)->objectContext(), nullptr);
}

TEST(ObjectContextTest, VotesDecideTheOutcome) {
  struct Case {
    const char* root;
    bool rootComplete;
    const char* child;
    bool childComplete;
    std::vector<std::string> events;
    bool aborted;
  } cases[] = {
      {"Test.Required", true, "", true, {"commit a"}, false},
      {"Test.Required", false, "", true, {"rollback a"}, false},
      // The child joins the root's transaction: both commit together, in enlistment order.
      {"Test.Required", true, "Test.Required", true, {"commit a", "commit a/child"}, false},
      // A child that aborts dooms the transaction; the root's wish to commit fails with CONTEXT_E_ABORTED.
      {"Test.Required", true, "Test.Required", false, {"rollback a", "rollback a/child"}, true},
      {"Test.Required", true, "Test.Supported", true, {"commit a", "commit a/child"}, false},
      // RequiresNew runs in a transaction of its own, which ends with the child's call.
      {"Test.Required", false, "Test.RequiresNew", true, {"commit a/child", "rollback a"}, false},
      {"Test.Required", true, "Test.NotSupported", true, {"commit a"}, false},
      // Supported without a creator's transaction runs without one: nothing to enlist.
      {"Test.Supported", true, "Test.Required", true, {"commit a/child"}, false},
  };
  for (const Case& c : cases) {
    ComPtr<IWorker> w = root(c.root);
    bool aborted = false;
    try {
      w->Work("a", c.rootComplete, c.child, c.childComplete);
    } catch (const ComError& e) {
      aborted = e.number() == kContextAborted;
    }
    EXPECT_EQ(g_journal.events, c.events) << c.root << " " << c.child;
    EXPECT_EQ(aborted, c.aborted) << c.root << " " << c.child;
  }
}

TEST(ObjectContextTest, EnableCommitKeepsTheTransactionOpenUntilRelease) {
  static Classes classes;
  g_journal.events.clear();
  auto cls = detail::resolve("Test.Required", nullptr);
  ComPtr<IUnknown> obj = detail::activate(*cls, true, nullptr);
  std::shared_ptr<ObjectContext> ctx = query<IObjectContextHost>(obj)->objectContext();
  {
    ContextCall call(ctx);
    currentTransaction()->enlist("x", std::make_shared<Resource>(g_journal, "x"));
    ctx->EnableCommit();
  }
  EXPECT_TRUE(g_journal.events.empty());
  EXPECT_TRUE(ctx->IsInTransaction());
  {
    ContextCall call(ctx);
    ctx->DisableCommit();
  }
  ctx.reset();
  obj = nullptr;  // the root goes away inconsistent: its transaction rolls back
  EXPECT_EQ(g_journal.events, std::vector<std::string>{"rollback x"});
}

TEST(ObjectContextTest, FailedCommitRollsBackTheRestAndReportsTheError) {
  static Classes classes;
  g_journal.events.clear();
  auto cls = detail::resolve("Test.Required", nullptr);
  ComPtr<IUnknown> obj = detail::activate(*cls, true, nullptr);
  std::shared_ptr<ObjectContext> ctx = query<IObjectContextHost>(obj)->objectContext();
  try {
    ContextCall call(ctx);
    Transaction* t = currentTransaction();
    t->enlist("1", std::make_shared<Resource>(g_journal, "1"));
    t->enlist("2", std::make_shared<Resource>(g_journal, "2", true));
    t->enlist("3", std::make_shared<Resource>(g_journal, "3"));
    EXPECT_EQ(t->find("2") != nullptr, true);
    ctx->SetComplete();
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), "commit failed");
  }
  EXPECT_EQ(g_journal.events, (std::vector<std::string>{"commit 1", "rollback 3"}));
  // The root's next call gets a fresh transaction.
  ContextCall call(ctx);
  EXPECT_TRUE(ctx->IsInTransaction());
  EXPECT_EQ(currentTransaction()->find("1"), nullptr);
}

TEST(ObjectContextTest, ErrorInsideTheCallIsNotReplaced) {
  ComPtr<IWorker> w = root("Test.Required");
  std::shared_ptr<ObjectContext> ctx = query<IObjectContextHost>(w)->objectContext();
  try {
    ContextCall call(ctx);
    currentTransaction()->enlist("r", std::make_shared<Resource>(g_journal, "r"));
    ctx->SetAbort();
    throw ComError(5, "own error");
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), "own error");
  }
  EXPECT_EQ(g_journal.events, std::vector<std::string>{"rollback r"});
  EXPECT_EQ(GetObjectContext(), nullptr);
}

}  // namespace
}  // namespace platform::com
