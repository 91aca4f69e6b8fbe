#include "tools/qelc/language_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/variables/language_table.h"
#include "setup/appended_data.h"
#include "tools/qelc/qel_compiler.h"

namespace qelc {
namespace {

constexpr char kSource[] = "\xEF\xBB\xBF// translations of the engine's messages\n"
                           "[messages]\n"
                           "23 = Acme Wizard\n"
                           "[German]\n"
                           "20 = Laufzeitfehler im Setup-Skript:\n"
                           "116 = \"Setup abgebrochen \"\"sofort\"\"\"\n"
                           "[French]\r\n"
                           "116 = Installation annul\xC3\xA9" "e\r\n";

TEST(LanguageSource, CompilesToALanguageFileTheEngineReadsBack) {
  const std::string text = CompileLanguageSource(kSource, "lang.qll");
  engine::MessageTable table;
  engine::LoadLanguageText(table, text, "German");
  EXPECT_EQ(table.Line(20), "Laufzeitfehler im Setup-Skript:");
  EXPECT_EQ(table.Line(116), "Setup abgebrochen \"sofort\"");
  EXPECT_EQ(table.Line(23), "Quillon Wizard");  // a record holds every message; unnamed ones keep the default
  engine::LoadLanguageText(table, text, "French");
  EXPECT_EQ(table.Line(116), "Installation annul\xE9" "e");  // Windows-1252
  engine::LoadLanguageText(table, text, "Japanese");
  EXPECT_EQ(table.Line(116), "Installation annul\xE9" "e");  // no match: the last record
  engine::LoadLanguageText(table, CompileLanguageSource("[messages]\n23 = Acme Wizard\n", "x"), "German");
  EXPECT_EQ(table.Line(23), "Acme Wizard");
}

TEST(LanguageSource, FaultsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"[German]\n0 = x\n", "lang.qll:2: the line number must be 1 to 126"},
      {"[German]\n127 = x\n", "lang.qll:2: the line number must be 1 to 126"},
      {"[German]\n95 = x\n", "lang.qll:2: line 95 carries no message"},
      {"[German]\n20 = a\n20 = b\n", "lang.qll:3: line 20 is given twice"},
      {"[Klingon]\n", "lang.qll:1: \"Klingon\" is not a language name of the language table"},
      {"[Portuguese (Brazil)]\n", "lang.qll:1: \"Portuguese (Brazil)\" is not a language name of the language table"},
      {"20 = x\n", "lang.qll:1: a message line before the first section"},
      {"[German]\n20 x\n", "lang.qll:2: expected LINE = text"},
      {"[German]\n20 = \"open\n", "lang.qll:2: a quoted text has no closing quote"},
      {"[German]\n20 = \xE2\x82\xAC ok \xE2\x9C\x93\n", "lang.qll:2: a character that Windows-1252 cannot spell"},
      {"[German]\n[messages]\n", "lang.qll:2: [messages] must come first and only once"},
  };
  for (const auto& [source, message] : cases) {
    try {
      CompileLanguageSource(source, "lang.qll");
      ADD_FAILURE() << "accepted: " << source;
    } catch (const CompileError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(LanguageSource, QelcAppendsTheLanguageFileToACopyOfTheLibrary) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qelc-language";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "lang.qll") << kSource;
  const std::string lib = std::string(QEL_BIN_DIR) + "/qel.lib";
  const std::string command = std::string(QEL_BIN_DIR) + "/qelc --language " + (dir / "lang.qll").string() + " -o " +
                              (dir / "qel.lib").string() + " --program " + lib;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto appended = setup::ReadAppendedData((dir / "qel.lib").string());
  ASSERT_TRUE(appended);
  EXPECT_EQ(*appended, CompileLanguageSource(kSource, (dir / "lang.qll").string()));
  // A fault writes nothing.
  std::ofstream(dir / "bad.qll") << "[Klingon]\n";
  const std::string bad = std::string(QEL_BIN_DIR) + "/qelc --language " + (dir / "bad.qll").string() + " -o " +
                          (dir / "bad.lang").string() + " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.lang"));
}

}  // namespace
}  // namespace qelc
