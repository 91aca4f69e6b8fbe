#include "tools/comcall/comcall.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/machine/test_support.h"

namespace tools::comcall {
namespace {

const std::string kTestServer = std::string(QEL_BIN_DIR) + "/libplatform_com_test_server.so";

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome comcall(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = main(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(ComcallArguments, BadUsageIsRefusedWithTheReason) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "a ProgID is needed"},
      {{"QelTest.Counter"}, "a method name is needed"},
      {{"QelTest.Counter", "Add", "1", "--"}, "a method name is needed"},
      {{"QelTest.Counter", "--", "Add"}, "a method name is needed"},
      {{"--root"}, "--root needs a value"},
      {{"--bogus", "X", "Y"}, "unknown option --bogus"},
  };
  for (const auto& [args, reason] : cases) {
    Outcome o = comcall(args);
    EXPECT_EQ(o.code, kUsage) << reason;
    EXPECT_NE(o.err.find(reason), std::string::npos) << o.err;
  }
}

TEST(ComcallArguments, CallsAreSplitAtTheSeparator) {
  Options options;
  std::string error;
  ASSERT_TRUE(parseArguments({"--transaction", "P.C", "Init", "", "Tessaly", "--", "OpenRS", "a", "b", "--", "ResultsDoc"},
                             options, error))
      << error;
  EXPECT_TRUE(options.transaction);
  EXPECT_EQ(options.progId, "P.C");
  ASSERT_EQ(options.calls.size(), 3u);
  EXPECT_EQ(options.calls[0].arguments, (std::vector<std::string>{"", "Tessaly"}));
  EXPECT_EQ(options.calls[1].method, "OpenRS");
  EXPECT_TRUE(options.calls[2].arguments.empty());
}

class ComcallServer : public ::testing::Test {
 protected:
  platform::machine::TestMachine machine;
  Outcome call(std::vector<std::string> args) {
    args.insert(args.begin(), {"--register", kTestServer});
    return comcall(std::move(args));
  }
};

TEST_F(ComcallServer, CallsOneObjectInOrderAndPrintsEachResult) {
  Outcome o = call({"QelTest.Counter", "Add", "2", "--", "Add", "40", "--", "Total"});
  EXPECT_EQ(o.code, kOk) << o.out << o.err;
  EXPECT_EQ(o.out, "2\n42\n42\n");
}

TEST_F(ComcallServer, ErrorsPrintNumberSourceAndDescriptionAndStop) {
  Outcome o = call({"QelTest.Counter", "Fail", "--", "Add", "1"});
  EXPECT_EQ(o.code, kComFailure);
  EXPECT_EQ(o.out, "Number: 13 (0x0000000D)\nSource: QelTestServer\nDescription: Type mismatch\n");
}

TEST_F(ComcallServer, UnknownProgIdCannotBeCreated) {
  Outcome o = call({"No.Such", "X"});
  EXPECT_EQ(o.code, kComFailure);
  EXPECT_NE(o.out.find("Number: 429 "), std::string::npos) << o.out;
}

TEST_F(ComcallServer, TransactionOptionGivesTheObjectTheCallersTransaction) {
  EXPECT_EQ(call({"QelTest.Counter", "InTransaction"}).out, "False\n");
  EXPECT_EQ(call({"--transaction", "QelTest.Counter", "InTransaction"}).out, "True\n");
  // A class that does not support transactions runs without one even then.
  EXPECT_EQ(call({"--transaction", "QelTest.Plain", "InTransaction"}).out, "False\n");
}

}  // namespace
}  // namespace tools::comcall
