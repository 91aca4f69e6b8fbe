#include "reports/mod_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/com/error.h"
#include "reports/reports_test_support.h"

namespace reports::modFile {
namespace {

using namespace reports::testing;

class ModFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(host("C:\\Logs")); }
  platform::machine::TestMachine machine;
};

TEST_F(ModFileTest, LogErrorCreatesTheFileWithOneStampedLine) {
  LogError("C:\\Logs\\err.log", 5, "S", "D");
  LogError("c:\\logs\\ERR.LOG", static_cast<int32_t>(0x80040000), "*repMOS.Detail_Format - x 102", "Caf\xC3\xA9");
  const std::string text = readFile(host("C:\\Logs\\err.log"));
  const std::regex lines(
      "Error 5 at S\\[\\d{1,2}/\\d{1,2}/\\d{4}( \\d{1,2}:\\d\\d:\\d\\d [AP]M)?\\]: D\r\n"
      "Error -2147221504 at \\*repMOS\\.Detail_Format - x 102\\[[^\\]]+\\]: Caf\xE9\r\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(ModFileTest, AFileThatCannotBeWrittenRaisesWithTheFileAndTheText) {
  try {
    LogError("C:\\Missing\\err.log", 13, "S", "D");
    FAIL();
  } catch (const platform::com::ComError& e) {
    EXPECT_EQ(e.number(), 76);
    EXPECT_EQ(e.source(), "*modFile.AppendTextFile Line #: 100");
    EXPECT_NE(e.description().find("\r\nFile Name: C:\\Missing\\err.log\r\nText: Error 13 at S["), std::string::npos)
        << e.description();
  }
  EXPECT_THROW(AppendTextFile("C:\\Logs", "x"), platform::com::ComError);  // a folder
}

TEST_F(ModFileTest, ConcurrentWritersNeverMixInsideALine) {
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string line(3000, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) AppendTextFile("C:\\Logs\\busy.log", line);
    });
  for (auto& t : threads) t.join();
  const std::string text = readFile(host("C:\\Logs\\busy.log"));
  ASSERT_EQ(text.size(), static_cast<size_t>(kThreads * kLines * 3002));
  for (size_t at = 0; at < text.size(); at += 3002) {
    ASSERT_EQ(text.find_first_not_of(text[at], at), at + 3000) << at;
    ASSERT_EQ(text.substr(at + 3000, 2), "\r\n");
  }
}

}  // namespace
}  // namespace reports::modFile
