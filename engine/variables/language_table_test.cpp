#include "engine/variables/language_table.h"

#include <gtest/gtest.h>

#include "engine/variables/language_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

using testing::LocaleScope;

LanguageBlock Block(std::size_t line, std::string text) { return LanguageBlock{{{line, std::move(text)}}}; }

// A file with a first block and records German and French, told apart by message 116.
std::string GermanFrenchFile() {
  return WriteLanguageText(Block(116, "first"), {{"German", Block(116, "Setup abgebrochen")},
                                                 {"French", Block(116, "Installation annulee")}});
}

TEST(LanguageFile, TheRecordOfTheUserLanguageWinsElseTheLastElseTheFirstBlock) {
  struct Case {
    const char* lang;
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {"de_AT.UTF-8", GermanFrenchFile(), "Setup abgebrochen"},  // 3079 is not in the table; its language is
      {"de_DE.UTF-8", GermanFrenchFile(), "Setup abgebrochen"},
      {"ja_JP.UTF-8", GermanFrenchFile(), "Installation annulee"},  // no match: the last record stays
      {"de_DE.UTF-8", WriteLanguageText(Block(116, "only"), {}), "only"},
  };
  for (const auto& c : cases) {
    LocaleScope locale(c.lang);
    MessageTable table;
    LoadLanguageText(table, c.file, UserLanguageName());
    EXPECT_EQ(table.Message("Setup cancelled"), c.expected) << c.lang;
  }
}

TEST(LanguageFile, RecordNamesMatchIgnoringCaseAndEveryReadRecordReplacesTheWholeTable) {
  MessageTable table;
  LoadLanguageText(table, WriteLanguageText({}, {{"german", Block(23, "Assistent")}, {"French", Block(2, "x")}}),
                   "GERMAN");
  EXPECT_EQ(table.Line(23), "Assistent");
  EXPECT_EQ(table.Line(2), "Setup resource not found");
}

TEST(LanguageFile, TruncatedFileBlanksTheRestAndUnusedLinesAreIgnored) {
  MessageTable table;
  std::string text;
  for (int i = 1; i <= 95; ++i) text += "line" + std::to_string(i) + "\r\n";
  LoadLanguageText(table, text, "English");
  EXPECT_EQ(table.Line(1), "line1");
  EXPECT_EQ(table.Line(90), "line90");
  EXPECT_EQ(table.Line(91), "");  // carries no message
  EXPECT_EQ(table.Line(116), "");  // after the cut
  EXPECT_EQ(table.Message("Setup cancelled"), "");
  // A text that is no message of the table is its own translation.
  EXPECT_EQ(table.Message("Something else"), "Something else");
}

TEST(LanguageFile, AFileThatCannotBeOpenedEmptiesTheTable) {
  platform::machine::TestMachine machine;
  MessageTable table;
  LoadLanguageFile(table, "C:\\missing\\lang.loc", "English");
  EXPECT_EQ(table.Line(23), "");

  const auto host = platform::machine::resolveWindowsPath("C:\\lang.loc");
  ASSERT_TRUE(host);
  std::ofstream(*host, std::ios::binary) << GermanFrenchFile();
  LoadLanguageFile(table, "C:\\lang.loc", "French");
  EXPECT_EQ(table.Line(116), "Installation annulee");
  EXPECT_EQ(table.Line(23), "Quillon Wizard");
}

TEST(LanguageFile, WriterFillsDefaultsAndEndsLinesWithCrLf) {
  const std::string text = WriteLanguageText({}, {{"German", Block(20, "Laufzeitfehler:")}});
  // Two blocks of 126 lines and the name line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 126 + 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2 * 126 + 1);
  EXPECT_TRUE(text.starts_with(
      "Please install the common controls update from Microsoft before attempting to install this product.\r\n"));
  EXPECT_NE(text.find("\r\nGerman\r\n"), std::string::npos);
  EXPECT_NE(text.find("Laufzeitfehler:\r\n"), std::string::npos);
}

TEST(LanguageTables, NamesAndIdentifiers) {
  EXPECT_EQ(LanguageNameToLCID("Portugese (Brazil)"), "1046");
  EXPECT_EQ(LanguageNameToLCID("PORTUGESE (BRAZIL)"), "1046");
  EXPECT_EQ(LanguageNameToLCID("Portuguese (Brazil)"), "1033");
  EXPECT_EQ(LanguageNameToLCID("german"), "1031");
  EXPECT_EQ(LCIDToLanguageName(1031), "German");
  EXPECT_EQ(LCIDToLanguageName(3079), "German");   // German (Austria) through its language
  EXPECT_EQ(LCIDToLanguageName(3084), "French");   // French (Canada)
  EXPECT_EQ(LCIDToLanguageName(2058), "Spanish");  // Spanish (Mexico)
  EXPECT_EQ(LCIDToLanguageName(1046), "Portugese (Brazil)");
  EXPECT_EQ(LCIDToLanguageName(1026), "English");  // Bulgarian is not in the table
  EXPECT_EQ(LCIDToLanguageName(0), "English");
}

TEST(LanguageTables, LocaleNamesMapToWindowsLanguageIds) {
  EXPECT_EQ(LocaleNameToLCID("de_DE.UTF-8"), 1031);
  EXPECT_EQ(LocaleNameToLCID("de_AT.UTF-8"), 3079);
  EXPECT_EQ(LocaleNameToLCID("de@euro"), 1031);
  EXPECT_EQ(LocaleNameToLCID("pt_BR"), 1046);
  EXPECT_EQ(LocaleNameToLCID("en_GB.ISO-8859-1"), 2057);
  EXPECT_EQ(LocaleNameToLCID("C"), 0);
  EXPECT_EQ(LocaleNameToLCID("POSIX"), 0);
  EXPECT_EQ(LocaleNameToLCID("xx_YY"), 0);
}

TEST(LanguageTables, DefaultLanguageFollowsLcAllThenLcMessagesThenLangThenTheMachine) {
  platform::machine::TestMachine machine;  // profile language 1033
  {
    LocaleScope locale("fr_CA.UTF-8");
    EXPECT_EQ(GetDefaultLanguageID(true, false), 3084);
    EXPECT_EQ(GetDefaultLanguageID(true, true), 1036);
    EXPECT_EQ(GetDefaultLanguageID(false, false), 1033);
    ::setenv("LC_MESSAGES", "it_IT", 1);
    EXPECT_EQ(GetDefaultLanguageID(true, false), 1040);
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(GetDefaultLanguageID(true, false), 1041);
  }
  LocaleScope c_locale("C");
  EXPECT_EQ(GetDefaultLanguageID(true, false), 1033);
}

// A support folder with the translations of a setup titled Acme.
class LanguageSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    context.startup.support_folder = "C:\\Support\\";
    context.script.title = "Acme";
    context.MsiPath = "C:\\Support\\setup.msi";
    Write("Acme.mtx", "{KEY}\r\n");
    Write("translations.Map", "x\r\n");
    Write("translations.Original", "Hello\r\n");
    Write("translations.German", "Hallo\r\n");
    Write("translations.French", "Bonjour\r\n");
  }
  void Write(const std::string& name, const std::string& text) {
    const auto host = *platform::machine::resolveWindowsPath("C:\\Support\\" + name);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }

  platform::machine::TestMachine machine;
  EngineContext context;
  FileLanguageService language;
};

TEST_F(LanguageSwitch, ChoiceFollowsTheUserLanguageThenTheBuildLanguage) {
  context.script.build_language = "French";
  context.script.language_choice = true;
  {
    LocaleScope locale("de_CH.UTF-8");
    ASSERT_TRUE(language.ChooseLanguage(context));
    EXPECT_EQ(context.CurrentLanguage, "German");
  }
  LocaleScope locale("ja_JP.UTF-8");
  ASSERT_TRUE(language.ChooseLanguage(context));
  EXPECT_EQ(context.CurrentLanguage, "French");
  context.script.language_choice = false;  // no choice: the build language when the setup carries it
  ASSERT_TRUE(language.ChooseLanguage(context));
  EXPECT_EQ(context.CurrentLanguage, "French");
  context.script.build_language = "Dutch";
  ASSERT_TRUE(language.ChooseLanguage(context));
  EXPECT_EQ(context.CurrentLanguage, "");
}

TEST_F(LanguageSwitch, SwitchLoadsTheTranslationsAndTheSharedLanguageFile) {
  Write("shared.translations.German", WriteLanguageText({}, {{"German", Block(116, "Setup abgebrochen")}}));
  LocaleScope locale("de_DE.UTF-8");
  language.SwitchLanguage(context, "German");
  EXPECT_EQ(context.model.LocalizeParameterValue("Hello", "{KEY}", 1), "Hallo");
  EXPECT_EQ(language.Message("Setup cancelled"), "Setup abgebrochen");
  EXPECT_THROW(language.SwitchLanguage(context, "Dutch"), EngineError);  // no translations for it
}

TEST(WizardCaption, TitleLogoAndSuffix) {
  EXPECT_EQ(WizardCaption("Acme Tools", false), "Acme Tools - Quillon Wizard");
  EXPECT_EQ(WizardCaption("Acme Tools", true), "Acme Tools");
  EXPECT_EQ(WizardCaption("", false), "Quillon Wizard");
  EXPECT_EQ(WizardCaption("", true), "");
  EXPECT_EQ(GetWizardCaptionSuffix(), " - Quillon Wizard");

  // The service's caption follows the loaded language file.
  EngineContext context;
  FileLanguageService language;
  context.WizardTitle = "Acme Tools";
  EXPECT_EQ(language.GetWizardCaption(context), "Acme Tools - Quillon Wizard");
  LoadLanguageText(language.table(), WriteLanguageText({}, {{"German", Block(23, "Quillon-Assistent")}}), "German");
  EXPECT_EQ(language.GetWizardCaption(context), "Acme Tools - Quillon-Assistent");
  EXPECT_EQ(language.Message("Quillon Wizard"), "Quillon-Assistent");
}

}  // namespace
}  // namespace engine
