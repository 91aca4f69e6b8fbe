#include "engine/statements/variable_statements.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/state/bootstrap.h"
#include "engine/statement_handlers.h"
#include "engine/system/file_utils.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_version.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

using testing::Line;
using testing::ScriptFixture;

// Runs single statements through the registered handlers, in a private machine.
class VariableStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetSilentMode(false);
    RegisterVariableStatements(registry_);
    context.SetBootstrap(std::make_unique<InstallerBootstrap>());
  }

  void Exec(std::string command, std::vector<std::string> parameters) {
    ScriptFixture script({Line{command, std::move(parameters)}});
    const ScriptLists lists = script.lists();
    ScriptRun run(context, lists);
    run.Pointer = 1;
    run.CurrentCommand = command;
    const StatementHandler* handler = registry_.Find(command);
    ASSERT_NE(handler, nullptr) << command;
    (*handler)(run, run.Current());
  }

  static void Set(std::string_view name, std::string_view value) { SetScriptVariable(name, value, "Test"); }
  static std::string Get(std::string_view name) { return GetScriptVariable(name); }

  platform::machine::TestMachine machine;
  EngineContext context;
  StatementRegistry registry_;
};

TEST(Mathematics, OperationsAndIntegerLimits) {
  struct Case {
    std::string a, b, code, expected;
  };
  const Case cases[] = {
      {"2", "3", "0", "5"},
      {"9223372036854775807", "1", "0", "-9223372036854775808"},  // wraps
      {"-9223372036854775808", "1", "1", "9223372036854775807"},
      {"4294967296", "4294967296", "2", "0"},
      {"-7", "2", "3", "-3"},  // toward zero
      {"-7", "2", "4", "-1"},  // sign of A
      {"7", "-2", "4", "1"},
      {"-9223372036854775808", "-1", "3", "-9223372036854775808"},
      {"-9223372036854775808", "-1", "4", "0"},
      {"12", "10", "5", "8"},
      {"12", "10", "6", "14"},
      {"12", "10", "7", "6"},
      {"1", "63", "8", "-9223372036854775808"},
      {"1", "64", "8", "0"},
      {"1", "127", "8", "0"},
      {"-1", "60", "9", "15"},  // zeros shifted in
      {"-1", "64", "9", "0"},
      {"0", "", "10", "-1"},
      {"65", "", "12", "A"},
      {"A", "", "11", "65"},
      {"", "", "11", ""},
      {"7", "0", "3", ""},  // division by zero
      {"7", "0", "4", ""},
      {"x", "1", "0", ""},  // not a number
      {"1", "1.5", "0", ""},
      {"1", "1", "x", ""},  // no operation
      {"1", "1", "16", ""},
      {"9223372036854775808", "0", "0", ""},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    RandomGenerator random;
    EXPECT_EQ(ComputeMathematics(c.a, c.b, c.code, random), c.expected) << c.a << " op " << c.code << " " << c.b;
  }
}

TEST(Mathematics, RandomGeneratorSeedsAndSteps) {
  RandomGenerator random;
  EXPECT_EQ(ComputeMathematics("10", "", "15", random), "0");  // never seeded
  EXPECT_EQ(ComputeMathematics("3", "5", "13", random), "8");
  EXPECT_EQ(ComputeMathematics("7", "", "14", random), "7");
  EXPECT_EQ(ComputeMathematics("10", "", "15", random), "6");  // next 26
  EXPECT_EQ(random.state, 26);
  EXPECT_EQ(ComputeMathematics("10", "", "15", random), "3");  // next 83
  EXPECT_EQ(ComputeMathematics("0", "", "15", random), "");     // modulo 0
  // The low 32 bits of the seeds count, the product wraps at 32 bits.
  RandomGenerator wide;
  ComputeMathematics("4294967299", "0", "13", wide);
  EXPECT_EQ(wide.multiplier, 3);
  ComputeMathematics("2147483647", "", "14", wide);
  EXPECT_EQ(ComputeMathematics("1000", "", "15", wide), std::to_string(static_cast<std::int32_t>(2147483645u) % 1000));
}

TEST(ParseString, SplitsByModeCountAndCase) {
  struct Case {
    std::string text, delimiter;
    int mode;
    std::string left, right;
  };
  const Case cases[] = {
      {"a,b,c", ",", 0, "a", "b,c"},   {"a,b,c", ",", 1, "a,b", "c"}, {"a,b,c", "2", 2, "a,", "b,c"},
      {"a,b,c", "1", 3, "a,b,", "c"},  {"a,b,c", "5", 3, "", ""},     {"a,b,c", "x", 2, "", ""},
      {"a,b,c", ";", 0, "a,b,c", ""},  {"a,b,c", ";", 1, "", "a,b,c"}, {"a,b,c", "0", 2, "", "a,b,c"},
      {"a,b,c", ",", 7, "", ""},       {"one::two::three", "::", 1, "one::two", "three"},
      {"a,b,c", "", 0, "a,b,c", ""},
  };
  for (const auto& c : cases) {
    const ParsedParts parts = ParseText(c.text, c.delimiter, c.mode, false, false);
    EXPECT_EQ(parts.left, c.left) << c.text << " mode " << c.mode << " " << c.delimiter;
    EXPECT_EQ(parts.right, c.right) << c.text << " mode " << c.mode << " " << c.delimiter;
  }
  const ParsedParts folded = ParseText("KeyXvalue", "x", 0, false, true);
  EXPECT_EQ(folded.left, "Key");  // the parts keep their case
  EXPECT_EQ(folded.right, "value");
  EXPECT_EQ(ParseText("KeyXvalue", "x", 0, false, false).left, "KeyXvalue");
  const ParsedParts trimmed = ParseText(" a \t= b ", "=", 0, true, false);
  EXPECT_EQ(trimmed.left, "a");
  EXPECT_EQ(trimmed.right, "b");
}

TEST(ReplaceString, FirstEveryCaseAndNoOverlap) {
  EXPECT_EQ(ReplaceText("aaa", "aa", "b", false, true), "ba");
  EXPECT_EQ(ReplaceText("abcabc", "b", "bb", false, true), "abbcabbc");  // resumes after the insertion
  EXPECT_EQ(ReplaceText("abcabc", "b", "X", false, false), "aXcabc");
  EXPECT_EQ(ReplaceText("ABCabc", "b", "X", true, true), "AXCaXc");
  EXPECT_EQ(ReplaceText("ABC", "b", "X", false, true), "ABC");
  EXPECT_EQ(ReplaceText("abc", "", "X", false, true), "abc");
  EXPECT_EQ(ReplaceText("abc", "abcd", "X", false, true), "abc");
}

TEST(ExtractPath, PartCodes) {
  struct Case {
    std::string path;
    int code;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Acme\\tool.tar.gz", 0, "tool.tar.gz"},
      {"C:\\Program Files\\Acme\\tool.tar.gz", 1, "tool.tar"},
      {"C:\\Program Files\\Acme\\tool.tar.gz", 2, "gz"},
      {"C:\\Program Files\\Acme\\README", 2, ""},
      {"C:\\Program Files\\Acme\\tool.exe", 3, "C:\\Program Files\\Acme\\"},
      {"C:\\Program Files\\Acme\\tool.exe", 4, "C:\\Program Files\\"},
      {"C:\\Program Files\\Acme\\tool.exe", 5, "C:\\"},
      {"\\\\server\\share\\dir\\f.txt", 5, "\\\\server\\share\\"},
      {"dir\\f.txt", 5, ""},
      {"C:\\a\\\\b\\\\\\\\c", 6, "C:\\a\\b\\\\c"},
      {"C:\\a\\b", 9, "C:\\a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractPathPart(c.path, c.code), c.expected) << c.path << " " << c.code;
}

TEST_F(VariableStatements, SetVariableExpandsCreatesUpperCasedAndHandlesItsSpecialTargets) {
  Set("WHO", "world");
  Exec("Set Variable", {"greeting", "hello $WHO$"});
  EXPECT_EQ(Get("GREETING"), "hello world");
  Exec("Set Variable", {"$GREETING$", "again"});
  EXPECT_EQ(Get("GREETING"), "again");

  Set("VOSK_IsCancelled", "FALSE");
  Exec("Set Variable", {"ABORT", "TRUE"});
  EXPECT_EQ(Get("VOSK_IsCancelled"), "TRUE");

  Exec("Set Variable", {"VOSK_TIMEOUT", "soon"});
  EXPECT_EQ(Get("VOSK_TIMEOUT"), "soon");

  // PROGRESS and PROGRESSTEXT go straight to the dialog on screen, of 100 from 0; no number reads as 0.
  struct ProgressDialogs : DialogList {
    std::vector<std::string> shown;
    void ShowProgress(EngineContext&, const ProgressValues& v) override {
      shown.push_back(v.text + " " + std::to_string(v.position) + "/" + std::to_string(v.min) + "-" +
                      std::to_string(v.max));
    }
  };
  auto dialogs = std::make_unique<ProgressDialogs>();
  ProgressDialogs& display = *dialogs;
  context.SetDialogs(std::move(dialogs));
  Set("VOSK_thProgress", "7");
  Exec("Set Variable", {"PROGRESS", "40"});
  Exec("Set Variable", {"PROGRESSTEXT", "Copying"});
  Exec("Set Variable", {"PROGRESS", "half"});
  EXPECT_EQ(Get("PROGRESS"), "half");
  EXPECT_EQ(display.shown, (std::vector<std::string>{" 40/0-100", "Copying 40/0-100", "Copying 0/0-100"}));
  EXPECT_EQ(Get("VOSK_thProgress"), "7");  // the workers' relay is not touched
  SetSilentMode(true);
  Exec("Set Variable", {"PROGRESS", "41"});
  EXPECT_EQ(display.shown.size(), 3u);  // nothing is shown in silent mode
  SetSilentMode(false);
}

TEST_F(VariableStatements, AssignmentsTakeTheTranslationOfTheSelectedLanguage) {
  TranslationTables tables;
  tables.keys = HashedStringList({"{00000000-0000-0000-0000-000000000001}", "KESTRAND$TITLETEXT$KESTRAND"});
  tables.original = {"Hello $WHO$", "Welcome"};
  tables.translated = {"Hallo $WHO$", "Willkommen"};
  context.model.SetTranslations(tables);
  Set("WHO", "Welt");
  Set("LANGUAGE", "");
  Exec("Set Variable", {"GREETING", "Hello $WHO$"});
  EXPECT_EQ(Get("GREETING"), "Hello Welt");
  Set("LANGUAGE", "German");
  Exec("Set Variable", {"GREETING", "Hello $WHO$"});
  EXPECT_EQ(Get("GREETING"), "Hallo Welt");
  Exec("Set Variable", {"GREETING", "Changed text"});  // only the original text is translated
  EXPECT_EQ(Get("GREETING"), "Changed text");
  Exec("Localization Variable", {"$TITLETEXT$", "Welcome"});
  EXPECT_EQ(Get("TITLETEXT"), "Willkommen");
}

TEST_F(VariableStatements, PersistenceMarker) {
  Exec("Set Variable", {"NAME$VOSK$VOSK$TRUE", "kept"});
  Exec("Set Variable", {"OTHER$VOSK$VOSK$FALSE", "not kept"});
  Exec("Set Variable", {"name$VOSK$VOSK$TRUE", "again"});
  EXPECT_EQ(Get("NAME"), "again");
  EXPECT_EQ(Get("OTHER"), "not kept");
  const InstallerState* state = FindInstallerState(context);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->persisted, std::vector<std::string>{"NAME"});
}

TEST_F(VariableStatements, NativeLoggingNeedsAUsableLogLocation) {
  Set("NATIVE_LOGGING", "");
  Exec("Set Variable", {"NATIVE_LOGGING", "C:\\Logs\\app"});  // folder missing: the logs cannot be made
  EXPECT_EQ(Get("NATIVE_LOGGING"), "");
  std::filesystem::create_directories(*platform::machine::resolveWindowsPath("C:\\Logs"));
  Exec("Set Variable", {"NATIVE_LOGGING", "C:\\Logs\\app"});
  EXPECT_EQ(Get("NATIVE_LOGGING"), "C:\\Logs\\app");
  EXPECT_TRUE(NativeLogsExist("C:\\Logs\\app", false));
  Exec("Set Variable", {"NATIVE_LOGGING", "FALSE"});
  EXPECT_EQ(Get("NATIVE_LOGGING"), "FALSE");
}

// Pending undo entries go to the logs of the location that applied until the change, and only when some are
// pending.
TEST_F(VariableStatements, ChangingNativeLoggingAppendsPendingEntriesWhereTheyBelong) {
  testing::InstallDoubles doubles(context);
  context.script.product_code = "{P}";
  std::filesystem::create_directories(*platform::machine::resolveWindowsPath("C:\\Logs"));
  const std::string cacheBase = GetNativeLogBase(context);
  Set("NATIVE_LOGGING", "");
  Exec("Set Variable", {"NATIVE_LOGGING", "C:\\Logs\\one"});  // nothing pending: nothing appended
  EXPECT_TRUE(doubles.native->calls.empty());
  Set("NATIVE_LOGGING", "");
  doubles.native->pending = 2;
  Exec("Set Variable", {"NATIVE_LOGGING", "C:\\Logs\\one"});
  EXPECT_EQ(doubles.native->calls, std::vector<std::string>{"append logs " + cacheBase});
  doubles.native->pending = 1;
  Exec("Set Variable", {"NATIVE_LOGGING", "C:\\Logs\\two"});
  doubles.native->pending = 1;
  Exec("Set Variable", {"NATIVE_LOGGING", ""});
  doubles.native->pending = 1;
  Exec("Set Variable", {"NATIVE_LOGGING", "FALSE"});  // logging off: the entries stay pending
  EXPECT_EQ(doubles.native->calls,
            (std::vector<std::string>{"append logs " + cacheBase, "append logs C:\\Logs\\one",
                                      "append logs C:\\Logs\\two"}));
  EXPECT_EQ(Get("NATIVE_LOGGING"), "FALSE");
}

TEST_F(VariableStatements, TextStatementsWriteTheirResults) {
  Set("LIST", "a,b,c");
  Exec("Parse String", {"$LIST$", ",", "head", "", "0", "FALSE", "FALSE"});
  EXPECT_EQ(Get("HEAD"), "a");
  EXPECT_FALSE(ScriptVariableExists(""));
  EXPECT_THROW(Exec("Parse String", {"$LIST$", ",", "head", "tail", "first"}), platform::text::ConvertError);

  Set("TEXT", "one\r\ntwo");
  Exec("Replace String", {"TEXT", "$NEWLINE$", " + ", "FALSE", "TRUE"});
  EXPECT_EQ(Get("TEXT"), "one + two");
  Set("TEXT", "x\r\ny");
  Exec("Replace String", {"$TEXT$", "y", "z", "FALSE", "FALSE"});
  EXPECT_EQ(Get("TEXT"), "x$NEWLINE$z");  // line breaks stay tokens

  Set("P", "C:\\\\Data\\\\File.TXT");
  Exec("Convert Case", {"P", "FALSE"});
  EXPECT_EQ(Get("P"), "c:\\data\\file.txt");
  Exec("Extract Path", {"P", "2"});
  EXPECT_EQ(Get("P"), "txt");
  EXPECT_THROW(Exec("Extract Path", {"P", "two"}), platform::text::ConvertError);

  Exec("Mathematics", {"6", "7", "2", "answer"});
  EXPECT_EQ(Get("ANSWER"), "42");
  Exec("Mathematics", {"6", "0", "3", "answer"});
  EXPECT_EQ(Get("ANSWER"), "");
}

TEST_F(VariableStatements, EvaluateExpressionUsesQuotedExpansion) {
  Set("AGE", "42");
  Exec("Evaluate Expression", {"$AGE$ > \"9\" and $AGE$ < \"100\"", "ok"});
  EXPECT_EQ(Get("OK"), "TRUE");
  Set("QUOTE", "a\"b");
  Exec("Evaluate Expression", {"$QUOTE$ = \"x\"", "ok"});
  EXPECT_EQ(Get("OK"), "ERROR");
  // An integer operand beyond 32 bits is a conversion error of the run.
  EXPECT_THROW(Exec("Evaluate Expression", {"\"99999999999\" = \"1\"", "ok"}), EConvertError);
}

TEST_F(VariableStatements, MachineQueries) {
  Exec("Get Environment", {"XYZ_NOT_SET", "env"});
  EXPECT_EQ(Get("ENV"), "%XYZ_NOT_SET%");
  Exec("Get Environment", {"windir", "env"});
  EXPECT_EQ(Get("ENV"), "C:\\Windows");

  Set("TEMPDIR", "C:\\Windows\\Temp\\");
  Exec("Get Temporary File", {"tmp"});
  const std::string tmp = Get("TMP");
  EXPECT_TRUE(tmp.starts_with("C:\\Windows\\Temp\\qel")) << tmp;
  EXPECT_TRUE(FileExistsAnsi(tmp));

  Exec("Does File/Folder Exist", {"there", "C:\\Windows\\\\Temp", "FALSE"});
  EXPECT_EQ(Get("THERE"), "TRUE");
  Exec("Does File/Folder Exist", {"there", "C:\\Windows\\Temp", "TRUE"});
  EXPECT_EQ(Get("THERE"), "FALSE");  // a folder is no file
  Exec("Does File/Folder Exist", {"there", tmp, "TRUE"});
  EXPECT_EQ(Get("THERE"), "TRUE");

  platform::machine::VersionResourceSpec spec;
  spec.major = 2;
  spec.minor = 5;
  spec.release = 300;
  spec.build = 7;
  const auto image = platform::machine::buildVersionPeImage(spec);
  std::ofstream(*platform::machine::resolveWindowsPath("C:\\Windows\\Temp\\tool.dll"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  Exec("Get File Version", {"C:\\Windows\\Temp\\tool.dll", "ver"});
  EXPECT_EQ(Get("VER"), "2.5.300.7");
  Exec("Get File Version", {"C:\\Windows\\Temp\\none.dll", "ver"});
  EXPECT_EQ(Get("VER"), "0.0.0.0");

  Set("SHORT", "C:\\Program Files (x86)\\");
  Exec("Convert Path", {"SHORT", "TRUE"});
  EXPECT_EQ(Get("SHORT").find(' '), std::string::npos) << Get("SHORT");
  EXPECT_TRUE(DirectoryExistsAnsi(Get("SHORT")));
  Set("LONG", "c:\\WINDOWS\\temp\\Missing\\x");
  Exec("Convert Path", {"LONG", "FALSE"});
  EXPECT_EQ(Get("LONG"), "c:\\Windows\\Temp\\Missing\\x");  // the drive stays as written
}

}  // namespace
}  // namespace engine
