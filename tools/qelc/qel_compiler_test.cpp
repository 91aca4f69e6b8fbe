#include "tools/qelc/qel_compiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "engine/engine_errors.h"
#include "engine/statement_model.h"
#include "setup/appended_data.h"

namespace qelc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kSample = std::string(QEL_SOURCE_DIR) + "/tools/qelc/testdata/every_section.qel";
const std::string kQelc = std::string(QEL_BIN_DIR) + "/qelc";

std::filesystem::path TempDir() {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qelc";
  std::filesystem::create_directories(dir);
  return dir;
}

bool IsGuid(const std::string& s) {
  static const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  return std::regex_match(s, guid);
}

int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// The sample compiled by the qelc program and appended to an ELF program that CMake built (qelc itself):
// the setup reader finds every group where the format puts it.
TEST(Qelc, SampleAppendedToAProgramReadsBack) {
  const std::string setup_program = TempDir() / "hello-setup";
  ASSERT_EQ(Shell(kQelc + " " + kSample + " --program " + kQelc + " -o " + setup_program +
                  " --source-name 'C:\\src\\hello.qel'"),
            0);
  // The image still runs with the script appended.
  EXPECT_EQ(Shell(setup_program + " --help >/dev/null"), 0);

  const auto script = setup::LoadSetupScript(setup_program);
  ASSERT_TRUE(script);
  const setup::CompiledScript& s = *script;
  EXPECT_THAT(s.commands.lines(),
              ElementsAre("Comment", "Set Variable", "Comment", "Label", "Wizard Loop", "Display Dialog",
                          "Display Dialog", "End", "If", "Terminate Install", "End", "Install Files",
                          "(Un)Install MSI Setup", "Apply Changes", "GoTo Label"));
  ASSERT_EQ(s.keys.size(), 15u);
  for (const std::string& k : s.keys.lines()) EXPECT_TRUE(IsGuid(k)) << k;
  EXPECT_EQ(s.comment_flags[2], "C");
  EXPECT_EQ(s.comment_flags[1], "");

  const engine::ParameterListContainer container = {&s.parameters};
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[1], 1), "TARGETDIR");
  // Compiler variables are build-time values: the parameters hold them substituted.
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[1], 2), "$PROGRAMFILES$\\Hello World");
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[0], 1), "Setup of Hello World");
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[2], 1), "DEBUG");  // commented out, parameters kept
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[3], 1), "Start");
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[4], 0), "");  // Wizard Loop: no record
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[5], 4), "");
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[5], 6), "FALSE");
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[11], 12), "");
  // The store is one flat list: only reading past its very end is an error.
  EXPECT_EQ(s.parameters[s.parameters.size() - 2], s.keys[14]);
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[14], 1), "Start");
  EXPECT_THROW(engine::GetCommandParameter(container, s.keys[14], 2), engine::EngineError);
  EXPECT_EQ(engine::GetCommandParameter(container, s.keys[12], 2), "$");  // a lone "$" survives

  EXPECT_EQ(s.product_code, "{6B3D2A10-4F5E-4C1B-9A7D-0E2F3C4B5A69}");
  EXPECT_EQ(s.title, "Hello World");
  EXPECT_THAT(s.plugin_commands, ElementsAre("(Un)Install MSI Setup"));
  EXPECT_EQ(s.publisher, "Rostvale");
  EXPECT_EQ(s.contact, "Support Desk");
  EXPECT_EQ(s.support_url, "https://example.com/support");
  EXPECT_EQ(s.update_url, "https://example.com/update");
  EXPECT_EQ(s.comments, "Copyright (C) Rostvale. All rights reserved.");
  EXPECT_EQ(s.display_version, "1.20");
  EXPECT_TRUE(s.web_media.empty());
  EXPECT_EQ(s.folders[11], "OFFLINE\\");
  EXPECT_EQ(s.folders[0], "");
  EXPECT_EQ(s.media_layout, 1);
  EXPECT_THAT(s.component_sizes, ElementsAre("VOSK-PREDEF-COMPONENT", "0", "Main Program", "2048"));
  EXPECT_TRUE(IsGuid(s.revision_code));
  EXPECT_THAT(s.media_files, ElementsAre("OFFLINE", "bin\\hello.exe", "OFFLINE\\1\\0\\"));
  EXPECT_FALSE(s.language_choice);
  EXPECT_EQ(s.build_language, "English");
  EXPECT_THAT(s.command_headers, ElementsAre("1", "11"));
  EXPECT_THAT(s.compiler_variables, ElementsAre("APPNAME", "Hello World", "LOCMODE", "NEWONLY"));
  EXPECT_EQ(s.code_page, 1252u);
  ASSERT_EQ(s.source_references.size(), 15u);
  EXPECT_EQ(s.source_references[0], "C:\\src\\hello.qel*35");
  EXPECT_EQ(s.source_references[11], "C:\\src\\hello.qel*46");  // the line the statement begins on
  EXPECT_EQ(s.total_install_size, 2048);
  EXPECT_THAT(s.file_table, ElementsAre("1", "NEWHEADER", "OFFLINE\\1\\0\\hello.exe", "bin\\"));

  // The statement model over the loaded lists.
  const engine::StatementModel model(s.command_headers, s.compiler_variables);
  EXPECT_EQ(model.ExpandCompilerVariables("#appname#"), "Hello World");  // the group stays for the engine
  EXPECT_EQ(model.GetCommandHeader(s.commands, 11), "1");
}

// The qelc program on scripts it must refuse: the message names the source line, and nothing is written.
TEST(Qelc, RefusesWrongParameterCountsAndCheckFaultsAtTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Set Variable(X)\nSet Variable(Y, 1)\n", "s.qel:4: \"Set Variable\" takes 2 parameters, found 1"},
      {"Parse String(\"a,b\", \",\", L, R)\n", "s.qel:4: \"Parse String\" takes 7 parameters, found 4"},
      {"End()\nElse(\"\")\n", "s.qel:5: \"Else\" takes no parameters, found 1"},
      {"Set Variable(A, 1)\nEvaluate Expression(\"$99999999999$ = $1$\", R)\n",
       "s.qel:5: '99999999999' is not a valid integer value"},
      // A block left open is named by the statement that opened it.
      {"Set Variable(A, 1)\nIf(A, 0, 1, FALSE)\n  Set Variable(B, 2)\n",
       "s.qel:5: Insufficient END statements (the If here has no End)"},
      {"While(A, 0, 1, FALSE)\nRepeat\nUntil(A, 0, 1, FALSE)\n",
       "s.qel:4: Insufficient WEND statements (the While here has no Wend)"},
  };
  const auto source = TempDir() / "counts.qel", out = TempDir() / "counts.payload", err = TempDir() / "err.txt";
  for (const auto& [script, message] : cases) {
    setup::WriteFileAtomically(source.string(), std::string("[setup]\ntitle = T\n[script]\n") + script);
    std::filesystem::remove(out);
    EXPECT_NE(std::system((kQelc + " " + source.string() + " --source-name s.qel -o " + out.string() + " 2>" +
                           err.string())
                              .c_str()),
              0)
        << script;
    EXPECT_FALSE(std::filesystem::exists(out)) << script;
    EXPECT_EQ(setup::ReadWholeFile(err.string()), std::string("qelc: ") + message + "\n") << script;
  }
}

TEST(Qelc, PayloadFileAndDeterminism) {
  const std::string a = TempDir() / "a.payload", b = TempDir() / "b.payload";
  ASSERT_EQ(Shell(kQelc + " " + kSample + " -o " + a), 0);
  ASSERT_EQ(Shell(kQelc + " " + kSample + " -o " + b), 0);
  EXPECT_EQ(setup::ReadWholeFile(a), setup::ReadWholeFile(b));
  EXPECT_EQ(setup::WriteCompiledScript(setup::ParseCompiledScript(setup::ReadWholeFile(a))), setup::ReadWholeFile(a));
  EXPECT_NE(Shell(kQelc + " " + kSample), 0);                                          // no -o
  EXPECT_NE(Shell(kQelc + " /no/such.qel -o " + a), 0);                                // unreadable source
  EXPECT_NE(Shell(kQelc + " " + kSample + " --program /no/such/program -o " + a), 0);  // no program
  EXPECT_EQ(setup::ReadWholeFile(a), setup::ReadWholeFile(b));                         // failures left it alone
}

setup::CompiledScript Compile(const std::string& body, const std::string& setup = "title = T\n") {
  return CompileSource("[setup]\n" + setup + "[script]\n" + body, CompileOptions{});
}

TEST(QelcSource, StatementForms) {
  const setup::CompiledScript s = Compile(
      "// a comment line\n"
      "Set Variable(A, \"  spaced  \")\n"
      "Set Variable( B , \"say \"\"hi\"\"\" )\n"
      "If(\"a,b\", 0, \"\", )\n"
      "End\n"
      "Nothing()\n"
      "- :Gone\n"
      "Multi(\n"
      "  one,\n"
      "  // comments may stand between parameters\n"
      "  two)\n"
      "  @header @folder=OFFLINE\\\n"
      "Explicit() @key={aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee} @header=00ff\n"
      "Auto() @header\n"
      // made-up names stand for plug-in commands, which the compiler checks against this list
      "[plugins]\nNothing\nMulti\nExplicit\nAuto\n");
  EXPECT_THAT(s.commands.lines(), ElementsAre("Set Variable", "Set Variable", "If", "End", "Nothing", "Comment",
                                              "Multi", "Explicit", "Auto"));
  const engine::ParameterListContainer c = {&s.parameters};
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[0], 2), "  spaced  ");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[1], 1), "B");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[1], 2), "say \"hi\"");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[2], 1), "a,b");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[2], 4), "");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[4], 0), "");  // () has no record
  EXPECT_EQ(s.comment_flags[5], "C");
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[5], 1), "Gone");  // a commented-out label
  EXPECT_EQ(engine::GetCommandParameter(c, s.keys[6], 2), "two");
  EXPECT_EQ(s.folders[6], "OFFLINE\\");
  EXPECT_EQ(s.keys[7], "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  // Headers: explicit ones normalised, automatic ones numbered from 1 past those taken.
  EXPECT_THAT(s.command_headers, ElementsAre("1", "6", "FF", "7", "2", "8"));
  EXPECT_EQ(s.source_references[6], "setup.qel*10");  // 0-based line of "Multi("
}

TEST(QelcSource, DefaultsAndDerivedCodes) {
  const setup::CompiledScript a = Compile("End\n", "title = One\n");
  const setup::CompiledScript b = Compile("End\n", "title = Two\n");
  EXPECT_TRUE(IsGuid(a.product_code));
  EXPECT_NE(a.product_code, b.product_code);
  EXPECT_NE(a.keys[0], b.keys[0]);
  EXPECT_THAT(a.component_sizes, ElementsAre("VOSK-PREDEF-COMPONENT", "0"));
  EXPECT_EQ(a.code_page, 1252u);
  // The revision code follows the content.
  EXPECT_NE(Compile("End\n", "title = One\n").revision_code, Compile("Else\n", "title = One\n").revision_code);
  EXPECT_EQ(Compile("End\n", "title = One\n").revision_code, a.revision_code);
  // UTF-8 source text becomes Windows-1252.
  EXPECT_EQ(Compile("Set Variable(A, \"caf\xC3\xA9 \xE2\x82\xAC\")\n").parameters[2], "caf\xE9 \x80");
}

TEST(QelcSource, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"[script]\nEnd\n", "needs a title"},
      {"[setup]\ntitle = T\nbogus = 1\n", "setup.qel:3: unknown setting \"bogus\""},
      {"[setup]\ntitle = T\ntitle = U\n", "given twice"},
      {"[nonsense]\n", "unknown section"},
      {"End\n", "text before the first section"},
      {"[setup]\ntitle = T\nproduct-code = 123\n", "GUID in braces"},
      {"[setup]\ntitle = T\ncode-page = 1251\n", "only code page 1252"},
      {"[setup]\ntitle = T\nmedia-layout = two\n", "whole number"},
      {"[setup]\ntitle = T\n[script]\nSet Variable(A, \"open\n", "setup.qel:4: a quoted value needs its closing quote"},
      {"[setup]\ntitle = T\n[script]\nSet Variable(A,\n  B\n", "setup.qel:4: the parameter list opened here"},
      {"[setup]\ntitle = T\n[script]\nSet Variable(A B) trailing\n", "after the statement"},
      {"[setup]\ntitle = T\n[script]\nHide Dialog() @key={11111111-1111-1111-1111-111111111111}\n"
       "Hide Dialog() @key={11111111-1111-1111-1111-111111111111}\n",
       "setup.qel:5: the key"},
      {"[setup]\ntitle = T\n[script]\nCreate Folder(\"{11111111-1111-1111-1111-111111111111}\") "
       "@key={11111111-1111-1111-1111-111111111111}\n",
       "text of a statement key"},
      {"[setup]\ntitle = T\n[script]\nCreate Folder($dollar$)\n", "would read back"},
      {"[setup]\ntitle = T\n[script]\nHide Dialog() @header=xyz\n", "hexadecimal"},
      {"[setup]\ntitle = T\n[script]\nHide Dialog() @header=1\nHide Dialog() @header=01\n", "given twice"},
      {"[setup]\ntitle = T\n[script]\nHide Dialog() @colour=red\n", "unknown attribute"},
      {"[setup]\ntitle = T\n[script]\n$\n", "cannot be named"},
      {"[setup]\ntitle = T\n[script]\n@header\n", "before the first statement"},
      {"[setup]\ntitle = T\n[components]\nMain = lots\n", "whole number"},
      {"[setup]\ntitle = T\n[media-files]\nOFFLINE | a\n", "expected 3 values"},
      {"[setup]\ntitle = T\n[plugins]\n$\n", "lone \"$\""},
      {"[setup]\ntitle = \xFF\n", "setup.qel:2: the line is not UTF-8"},
      // A misspelt command would run as a statement without effect; the nearest name is offered.
      {"[setup]\ntitle = T\n[script]\nSet Varible(X, 1)\n",
       "setup.qel:4: unknown command \"Set Varible\"; did you mean \"Set Variable\"?"},
      {"[setup]\ntitle = T\n[script]\nset variable(X, 1)\n", "did you mean \"Set Variable\"?"},
      {"[setup]\ntitle = T\n[plugins]\nUnzip Things\n[script]\nUnzip Thing(a)\n", "did you mean \"Unzip Things\"?"},
      {"[setup]\ntitle = T\n[script]\nFrobnicate Everything Now()\n", "not listed under [plugins]"},
      // The operator is a code, compared as written.
      {"[setup]\ntitle = T\n[script]\nIf($R$, Equals, 2, \"\")\nEnd\n",
       "setup.qel:4: the operator of \"If\" is a code from 0 to 6"},
      {"[setup]\ntitle = T\n[script]\nWhile(A, 7, 2, FALSE)\nWend\n", "not \"7\""},
      {"[setup]\ntitle = T\n[script]\nRepeat\nUntil(A, \"$OP$\", 2, FALSE)\n", "\"Until\" is a code"},
  };
  for (const auto& [source, message] : cases) {
    try {
      CompileSource(source, CompileOptions{});
      ADD_FAILURE() << source;
    } catch (const CompileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message)) << source;
    }
  }
}

TEST(QelcSource, DialogDesignsAreChecked) {
  const auto dir = TempDir() / "dialogs";
  std::filesystem::create_directories(dir);
  setup::WriteFileAtomically((dir / "Welcome.dfm").string(), "object Welcome: TForm\nend\n");
  CompileOptions options;
  options.dialogs_folder = dir.string();
  const std::string head = "[setup]\ntitle = T\n[script]\n";
  EXPECT_NO_THROW(CompileSource(head + "Display Dialog(Welcome, R, TRUE, \"\", \"\", FALSE)\n"
                                       "- Display Dialog(Retired, R, TRUE, \"\", \"\", FALSE)\n",
                                options));
  EXPECT_THROW(CompileSource(head + "Display Dialog(Missing, R, TRUE, \"\", \"\", FALSE)\n", options), CompileError);
  EXPECT_THROW(CompileSource(head + "Display Dialog()\n", options), CompileError);
}

}  // namespace
}  // namespace qelc
