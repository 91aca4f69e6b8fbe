#include "configinstaller/actions/sql_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/error.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace configinstaller {
namespace {

namespace m = platform::machine;
using platform::ui::IDNO;
using platform::ui::IDYES;

TEST(SplitSQLBatchesTest, CutsAtLinesHoldingOnlyGo) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a\r\ngo\r\nb", {"a", "b"}},
      {"a\r\nGO\r\nb\r\nGo\r\nc\r\ngO\r\nd", {"a", "b", "c", "d"}},
      {"a\r\ngo \r\nb", {"a\r\ngo \r\nb"}},            // blanks after go: no cut
      {"a\r\ngo -- x\r\nb", {"a\r\ngo -- x\r\nb"}},    // a comment: no cut
      {"a\r\ngo 2\r\nb", {"a\r\ngo 2\r\nb"}},          // a repeat count: no cut
      {"go\r\na", {"go\r\na"}},                        // first line: no CR LF before it
      {"a\r\ngo", {"a\r\ngo"}},                        // last line without a line break
      {"a\ngo\nb", {"a\ngo\nb"}},                      // LF alone never cuts
      {"a\r\ngo\r\ngo\r\nb", {"a", "go\r\nb"}},        // the second go starts the next piece
      {"a\r\ngo\r\n\r\ngo\r\nb", {"a", "", "b"}},      // one blank line: an empty piece
      {"a\r\ngo\r\n\r\n\r\ngo\r\nb", {"a", "\r\n", "b"}},  // two: a piece of line breaks
      {"", {""}},
  };
  for (const auto& c : cases) {
    auto pieces = SplitSQLBatches(c.text);
    std::vector<std::string> got(pieces.begin(), pieces.end());
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  EXPECT_EQ(TrimBatch("  \tx  "), "\tx");
  EXPECT_EQ(TrimBatch("   "), "");
  EXPECT_EQ(TrimBatch("\r\n"), "\r\n");
}

class SQLBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(machine.root() / "sqlservers" / "local");
    std::filesystem::create_directories(*m::resolveWindowsPath("C:\\Scripts"));
  }
  std::string Script(const std::string& name, const std::string& text) {
    std::ofstream(*m::resolveWindowsPath("C:\\Scripts\\" + name), std::ios::binary) << text;
    return "C:\\Scripts\\" + name;
  }
  int64_t Count(const std::string& table) {
    platform::db::Connection cn;
    cn.Open(kCn);
    auto rs = cn.Execute("select count(*) from " + table);
    return rs->Fields(0).GetValue().toInteger();
  }
  static constexpr const char* kCn = "Provider=SQLOLEDB;Data Source=localhost;Integrated Security=SSPI;";
  m::TestMachine machine;
  platform::ui::RecordingMessageBoxService boxes;
};

TEST_F(SQLBatchTest, YesRunsTheRestNoStops) {
  const std::string file = Script("update.sql",
                                  "create table t (n int)\r\nGO\r\ninsert into t values (1)\r\nGo\r\n"
                                  "insert into nowhere values (1)\r\ngo\r\ninsert into t values (2)\r\ngo\r\n   ");
  std::vector<std::string> events;
  SQLBatch batch(boxes);
  batch.Status = [&](int32_t i, int32_t total, const std::string& msg) {
    events.push_back(std::to_string(i) + "/" + std::to_string(total) + " " + msg);
  };
  boxes.queueAnswer(IDYES);
  EXPECT_TRUE(batch.ExecuteBatchFile(kCn, file, 0));
  EXPECT_EQ(Count("t"), 2);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Continue?");
  EXPECT_EQ(boxes.shown()[0].flags, platform::ui::MB_YESNO);
  EXPECT_EQ(boxes.shown()[0].text.rfind("An error occurred while executing the sql batch file, " + file +
                                            "\r\nError: ", 0), 0u);
  EXPECT_NE(boxes.shown()[0].text.find("\r\nSQL: \r\ninsert into nowhere values (1)\r\n\r\nDo you want to continue?"),
            std::string::npos);
  // Five pieces; the last (blanks only) raises no event.
  const std::vector<std::string> expected = {"1/1 Parsing batch file...", "0/4 Running SQL Batch update.sql: 0 of 4...",
                                             "1/4 Running SQL Batch update.sql: 1 of 4...",
                                             "2/4 Running SQL Batch update.sql: 2 of 4...",
                                             "3/4 Running SQL Batch update.sql: 3 of 4..."};
  EXPECT_EQ(events, expected);

  boxes.clear();
  const std::string again = Script("again.sql", "insert into t values (3)\r\ngo\r\nbad sql\r\ngo\r\ninsert into t values (4)");
  boxes.queueAnswer(IDNO);
  EXPECT_FALSE(SQLBatch(boxes).ExecuteBatchFile(kCn, again, 0));
  EXPECT_EQ(Count("t"), 3);  // the batch before the failure stays executed
}

TEST_F(SQLBatchTest, EmptyFileOneBatchAndSetUpFailures) {
  std::vector<std::string> events;
  SQLBatch batch(boxes);
  batch.Status = [&](int32_t i, int32_t total, const std::string&) {
    events.push_back(std::to_string(i) + "/" + std::to_string(total));
  };
  EXPECT_TRUE(batch.ExecuteBatchFile(kCn, Script("empty.sql", ""), 0));
  EXPECT_EQ(events, std::vector<std::string>{"1/1"});
  events.clear();
  EXPECT_TRUE(batch.ExecuteBatchFile(kCn, Script("one.sql", "create table one (n int)"), 0));
  EXPECT_EQ(events, (std::vector<std::string>{"1/1", "0/0"}));
  // A failing status handler asks too; Yes runs that piece's command.
  batch.Status = [&](int32_t i, int32_t, const std::string&) {
    if (i == 0) throw platform::com::ComError(5, "handler failed");
  };
  boxes.queueAnswer(IDYES);
  EXPECT_TRUE(batch.ExecuteBatchFile(kCn, Script("two.sql", "create table two (n int)"), 0));
  EXPECT_EQ(Count("two"), 0);
  // A missing file or a server that does not exist: no question, the error passes up.
  boxes.clear();
  EXPECT_THROW(batch.ExecuteBatchFile(kCn, "C:\\Scripts\\missing.sql", 0), platform::com::ComError);
  EXPECT_THROW(batch.ExecuteBatchFile("Provider=SQLOLEDB;Data Source=nosuchserver;", Script("x.sql", "select 1"), 0),
               platform::com::ComError);
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
}  // namespace configinstaller
