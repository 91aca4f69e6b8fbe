// A small in-process server for the runtime's tests: a counter class with a typed interface and late binding,
// and a class that reports the transaction it runs in.
//
// A test can stop a program that loads the library at that point: with QEL_TEST_HOLD_WHILE naming a file, loading
// waits while the file exists (a minute at most), so the test can act on the run that started the program.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/com/server.h"
#include "platform/com/testing/test_interfaces.h"

namespace {

const bool kHeldWhileAsked = [] {
  const char* hold = std::getenv("QEL_TEST_HOLD_WHILE");
  if (!hold || !*hold) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code ec;
  while (std::filesystem::exists(hold, ec) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}();

using namespace platform::com;
using namespace platform::com::testing;

class Counter : public DispatchObject<Counter, ICounter> {
 public:
  int32_t Add(int32_t n) override {
    MethodCall call(*this);
    total_ += n;
    return total_;
  }
  bool InTransaction() override {
    MethodCall call(*this);
    std::shared_ptr<ObjectContext> ctx = GetObjectContext();
    return ctx && ctx->IsInTransaction();
  }

  static const DispatchMap<Counter>& dispatchMap() {
    static const auto map = DispatchMap<Counter>()
                                .method("Add", [](Counter& c, std::vector<Variant>& a) {
                                  return Variant(c.Add(CLng(argument(a, 0))));
                                })
                                .getter("Total", [](Counter& c, std::vector<Variant>&) { return Variant(c.total_); })
                                .getter("InTransaction",
                                        [](Counter& c, std::vector<Variant>&) { return Variant(c.InTransaction()); })
                                .method("Fail", [](Counter&, std::vector<Variant>&) -> Variant {
                                  throw ComError(vb::kTypeMismatch);  // the default source: the project
                                });
    return map;
  }

 private:
  int32_t total_ = 0;
};

const ServerClass kClasses[] = {
    {"QelTest.Counter", kCounterClsid, TransactionAttribute::Required, "QelTest Counter", &createInstance<Counter>},
    {"QelTest.Plain", kPlainClsid, TransactionAttribute::NotSupported, "QelTest Plain", &createInstance<Counter>},
};

}  // namespace

QEL_COM_SERVER("QelTestServer", kClasses)
