#include "engine/statement_model.h"

#include <gtest/gtest.h>

#include "engine/engine_errors.h"

namespace engine {
namespace {

constexpr char kKeyA[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char kKeyB[] = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

TEST(GetCommandParameter, FindsTheRecordInAnyCaseAndStoreOrder) {
  const HashedStringList first({kKeyA, "TARGETDIR", "C:\\x"});
  const HashedStringList second({kKeyB, "only", kKeyA, "shadowed"});
  const ParameterListContainer container = {&first, &second};
  EXPECT_EQ(GetCommandParameter(container, kKeyA, 0), kKeyA);
  EXPECT_EQ(GetCommandParameter(container, kKeyA, 1), "TARGETDIR");
  EXPECT_EQ(GetCommandParameter(container, kKeyA, 2), "C:\\x");
  EXPECT_EQ(GetCommandParameter(container, "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}", 1), "only");
  EXPECT_EQ(GetCommandParameter(container, "{00000000-0000-0000-0000-000000000000}", 0), "");  // no record
  EXPECT_EQ(GetCommandParameter({}, kKeyA, 1), "");
  try {
    GetCommandParameter(container, kKeyA, 3);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

TEST(ExpandCompilerVariables, Table) {
  struct Case {
    std::vector<std::string> vars;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {{"A", "#B#", "B", "x"}, "#A#", "x"},
      {{"B", "x", "A", "#B#"}, "#A#", "x"},  // order of the pairs does not matter
      {{"A", "#A#"}, "#A#", "#A#"},          // a pass that changes nothing ends it
      {{"A", "1"}, "a lone # here", "a lone # here"},
      {{"Name", "World"}, "Hello #name#, #NAME#!", "Hello World, World!"},
      {{"A", "first", "A", "second"}, "#A#", "first"},
      {{"A", "#"}, "#A#B#", "#B#"},  // replaced text is not searched again within the pair
      {{}, "#X#", "#X#"},
      {{"A", "#B#x", "B", "#A#"}, "#A#", nullptr},  // cyclic and growing: must end
  };
  for (const Case& c : cases) {
    const StatementModel model({}, c.vars);
    const std::string result = model.ExpandCompilerVariables(c.text);
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.text;
    } else {
      EXPECT_TRUE(result.starts_with("#") && result.ends_with("x")) << result;
      EXPECT_LT(result.size(), 32u);
    }
  }
}

class CommandHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearScriptVariables(); }
  void TearDown() override { ClearScriptVariables(); }
  // Statement 0 has header 1A; the header "12" of statement 2 reads like the index of statement 12.
  const HashedStringList commands_{{"Install Files", "Set Variable", "Install Service", "Install Files"}};
  StatementModel model_{{"1A", "0", "12", "2"}, {}};
};

TEST_F(CommandHeaderTest, LooksUpTheIndexLines) {
  EXPECT_EQ(model_.GetCommandHeader(commands_, 0), "1A");
  EXPECT_EQ(model_.GetCommandHeader(commands_, 2), "12");
  try {
    model_.GetCommandHeader(commands_, 1);
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Unable to obtain command headers. Please rebuild your project.");
  }
  model_.SetPrimingPass(true);
  EXPECT_EQ(model_.GetCommandHeader(commands_, 1), "");
}

TEST_F(CommandHeaderTest, NativeEngineKeepsOnlyMediaCommandHeaders) {
  SetScriptVariable("NATIVE_ENGINE", "true", "Initialization");
  EXPECT_EQ(model_.GetCommandHeader(commands_, 1), "");  // Set Variable: empty, no error
  EXPECT_EQ(model_.GetCommandHeader(commands_, 0), "1A");
  EXPECT_THROW(model_.GetCommandHeader(commands_, 3), EngineError);  // Install Files without a header
}

class LocalizeTest : public ::testing::Test {
 protected:
  static TranslationTables Tables() {
    TranslationTables t;
    t.keys = HashedStringList({kKeyA, "TARGETDIR", "KESTRAND$WELCOME$KESTRAND"});
    t.original = {"Hello", "C:\\Program Files", "Welcome"};
    t.translated = {"Hallo #APP#", "C:\\Programme", "Willkommen"};
    return t;
  }
  static StatementModel Model(std::vector<std::string> vars) {
    StatementModel m({}, std::move(vars));
    m.SetTranslations(Tables());
    return m;
  }
};

TEST_F(LocalizeTest, NewOnlyByDefault) {
  const StatementModel m = Model({"APP", "Demo"});
  EXPECT_EQ(m.LocalizeParameterValue("Hello", kKeyA, 1), "Hallo Demo");
  EXPECT_EQ(m.LocalizeParameterValue("Hello again", kKeyA, 1), "Hello again");  // wording changed since
  EXPECT_EQ(m.LocalizeParameterValue("C:\\Program Files", kKeyA, 2), "C:\\Programme");
  EXPECT_EQ(m.LocalizeParameterValue("x", kKeyB, 1), "x");  // no translation entry
  EXPECT_EQ(m.LocalizeParameterValue("x", kKeyA, 9), "x");  // past the tables
}

TEST_F(LocalizeTest, Modes) {
  const StatementModel vars_only = Model({"LOCMODE", "varsonly"});
  EXPECT_EQ(vars_only.LocalizeParameterValue("Hello", kKeyA, 1), "Hello");
  EXPECT_EQ(vars_only.LocalizeParameterValue("Welcome", "KESTRAND$WELCOME$KESTRAND", 1), "Willkommen");
  const StatementModel all = Model({"LOCMODE", "ALL"});
  EXPECT_EQ(all.LocalizeParameterValue("Hello again", kKeyA, 1), "Hallo #APP#");
  const StatementModel empty = Model({"LOCMODE", ""});
  EXPECT_EQ(empty.LocalizeParameterValue("changed", kKeyA, 2), "C:\\Programme");
}

TEST(DialogDesignFile, SupportFolderNameAndExtension) {
  StatementModel m;
  m.SetSupportFolder("/tmp/support/");
  EXPECT_EQ(m.GetDialogDesignFile("Welcome"), "/tmp/support/Welcome.dfm");
}

}  // namespace
}  // namespace engine
