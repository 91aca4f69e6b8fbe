#include "setup/command_line.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "C:\\Setup\\setup.exe");
  return ParseCommandLine(args, "");
}

TEST(CommandLine, SilentAndUpdateSwitchesAreWholeArguments) {
  struct Case {
    std::vector<std::string> args;
    bool silent, quiet;
  };
  const Case cases[] = {
      {{"/S"}, true, false},      {{"-QN"}, true, false},         {{"/qn"}, true, false},
      {{"/silent"}, false, false}, {{"s"}, false, false},          {{"/update"}, false, true},
      {{"-UpdateSetup"}, false, true}, {{"/s", "/update"}, true, true}, {{"x=/s"}, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.silent, c.silent) << c.args[0];
    EXPECT_EQ(line.quiet_start, c.quiet) << c.args[0];
  }
}

TEST(CommandLine, PathSwitches) {
  CommandLine line = Parse({"/L=C:\\Logs\\Setup.LOG", "-l=C:\\second.log", "-g=C:\\nogpo", "/G=\\\\Srv\\Gpo\\x.msi",
                            "/m=C:\\SFX\\Pack.exe", "-P=D:\\Source"});
  EXPECT_EQ(line.log_file, "c:\\logs\\setup.log");  // lower-cased, first one wins
  EXPECT_EQ(line.group_policy_path, "\\\\srv\\gpo\\x.msi");  // no dash form
  EXPECT_EQ(line.self_extractor_path, "c:\\sfx\\pack.exe");
  EXPECT_EQ(line.setup_source_folder, "d:\\source");
  line = Parse({"-l=C:\\dash.log"});
  EXPECT_EQ(line.log_file, "c:\\dash.log");
}

// A preset whose value holds a switch text stays a preset: it never redirects the log or the paths.
TEST(CommandLine, PresetsNeverBecomeSwitches) {
  const CommandLine line = Parse({"NOTE=see /l=C:\\evil.log", "Target=C:\\A=B", "/Target=x", "-X=y", "", "=v",
                                  "plain"});
  EXPECT_EQ(line.log_file, "");
  EXPECT_EQ(line.variables, (std::vector<std::string>{"NOTE", "see /l=C:\\evil.log", "TARGET", "C:\\A=B"}));
}

TEST(CommandLine, Tail) {
  EXPECT_EQ(CommandLineTail("\"C:\\My Setup\\setup.exe\" /s X=1"), "/s X=1");
  EXPECT_EQ(CommandLineTail("C:\\Setup\\setup.exe /s X=1"), "/s X=1");
  EXPECT_EQ(CommandLineTail("C:\\Setup\\setup.exe"), "");
  EXPECT_EQ(CommandLineTail("\"C:\\setup.exe\""), "");
  EXPECT_EQ(CommandLineTail("\"unterminated"), "");
}

}  // namespace
}  // namespace setup
