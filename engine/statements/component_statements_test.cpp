#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

using testing::InterpreterHarness;
using testing::Line;
using Strings = std::vector<std::string>;

class ComponentStatements : public ::testing::Test {
 protected:
  Strings Run(std::vector<Line> lines) {
    h.Run(lines);
    return h.trace;
  }
  InterpreterHarness h;
  ComponentModel& model = h.context.components;
};

TEST_F(ComponentStatements, DefineDeleteAndQuery) {
  Run({Line{"Define Component", {"Docs", "TRUE", "first"}},
       Line{"Define Component", {"docs", "FALSE", "second"}},  // keeps the selection, takes the description
       Line{"Get Component State", {"Docs", "is_docs"}},
       Line{"Define Component", {"Tools", "-1", ""}},
       Line{"Set Component State", {"Tools", "FALSE"}},
       Line{"Delete Component", {"Tools"}},
       Line{"Get Component State", {"Tools", "TOOLS"}},
       Line{"Define Component", {"Tools", "TRUE", ""}},  // back, still deselected
       Line{"Get Component State", {"Tools", "TOOLS_AGAIN"}},
       Line{"Set Variable", {"X", "TRUE"}},
       Line{"Set Component State", {"Docs", "$X$"}},  // Booleans are not expanded: deselects
       Line{"Get Component State", {"Docs", "DOCS_AFTER"}},
       Line{"Get Component State", {"Nope", "NOPE"}},
       Line{"Get Component State", {"Docs", ""}},  // no result variable: nothing
       Line{"Trace", {"$IS_DOCS$ $TOOLS$ $TOOLS_AGAIN$ $DOCS_AFTER$ $NOPE$"}}});
  EXPECT_EQ(h.trace, Strings{"TRUE FALSE FALSE FALSE FALSE"});
  EXPECT_EQ(model.GetComponentDescription("Docs"), "second");
  EXPECT_TRUE(ScriptVariableExists("IS_DOCS"));  // created upper-cased
  EXPECT_EQ(model.ComponentNames, (Strings{"VOSK-PREDEF-COMPONENT", "Docs", "Tools"}));
}

TEST_F(ComponentStatements, VisibilityChoiceAndLockedState) {
  Run({Line{"Define Component", {"A", "TRUE", ""}}, Line{"Define Component", {"A\\B", "TRUE", ""}},
       Line{"Set Component Visibility", {"A", "FALSE"}}, Line{"Set Component Visibility", {"A", "false"}},
       Line{"Set Component Choice", {"A\\B", "0"}},  // only TRUE or -1 are true
       Line{"Set Component State", {"A\\B", "FALSE"}},  // the lock binds the user, not the script
       Line{"Get Component State", {"A\\B", "B"}}, Line{"Trace", {"$B$"}}});
  EXPECT_EQ(h.trace, Strings{"FALSE"});
  EXPECT_EQ(model.HiddenComponents, Strings{"A"});
  EXPECT_TRUE(model.IsComponentHiddenPath("A\\B"));
  EXPECT_EQ(model.LockedComponents, Strings{"A\\B"});
  Run({Line{"Define Component", {"A", "TRUE", ""}}, Line{"Set Component Visibility", {"A", "FALSE"}},
       Line{"Set Component Visibility", {"a", "TRUE"}}});
  EXPECT_TRUE(model.HiddenComponents.empty());
}

TEST_F(ComponentStatements, SpacesAndRequiredSpace) {
  model.ComponentSizes = {"VOSK-PREDEF-COMPONENT", "1000", "a", "100", "B", "5000000"};
  model.InstalledComponentSize = 5001100;  // what an earlier installation of all three holds
  Run({Line{"Define Component", {"A", "TRUE", ""}}, Line{"Define Component", {"B", "TRUE", ""}},
       Line{"Set Component Space", {"A", "12kb"}},  // no number: unchanged
       Line{"Get Component Space", {"A", "SIZE_A"}},
       Line{"Set Variable", {"N", "2048"}},
       Line{"Set Component Space", {"A", "$N$"}},
       Line{"Get Component Space", {"a", "SIZE_A2"}},
       Line{"Set Component Space", {"Nope", "1"}},  // unknown component: nothing
       Line{"Get Component Space", {"Nope", "SIZE_NOPE"}},
       Line{"Set Component State", {"B", "FALSE"}},
       Line{"Get Component Space", {"", "REQUIRED"}},
       Line{"Trace", {"$SIZE_A$ $SIZE_A2$ $SIZE_NOPE$ $REQUIRED$"}}});
  EXPECT_EQ(h.trace, Strings{"100 2048 0 -4998052"});
  EXPECT_EQ(model.ComponentSizes, (Strings{"VOSK-PREDEF-COMPONENT", "1000", "a", "2048", "B", "5000000"}));
}

TEST_F(ComponentStatements, ABadSizeLineEndsTheRunThroughTheErrorReport) {
  model.ComponentSizes = {"A", "12kb"};
  Run({Line{"Define Component", {"A", "TRUE", ""}}, Line{"Get Component Space", {"A", "S"}},
       Line{"Trace", {"not reached"}}});
  EXPECT_TRUE(h.trace.empty());
}

TEST_F(ComponentStatements, CheckDiskSpaceReadsTheVolumeOfTheHostFolder) {
  Run({Line{"Check Disk Space", {"$FREE$", "C:\\Windows\\", "TRUE"}},
       Line{"Check Disk Space", {"TOTAL", "C:\\", "FALSE"}},
       Line{"Check Disk Space", {"MISSING", "C:\\No\\Such\\Folder", "TRUE"}},
       Line{"Check Disk Space", {"NODRIVE", "Q:\\", "FALSE"}}});
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(platform::machine::resolveWindowsPath("C:\\")->c_str(), &vfs), 0);
  EXPECT_EQ(GetScriptVariable("TOTAL"), std::to_string(std::uint64_t(vfs.f_blocks) * vfs.f_frsize));
  // Free space moves with every other writer of the disk: within the volume and not zero.
  const std::uint64_t free_bytes = std::stoull(GetScriptVariable("FREE"));
  EXPECT_GT(free_bytes, 0u);
  EXPECT_LE(free_bytes, std::uint64_t(vfs.f_blocks) * vfs.f_frsize);
  EXPECT_EQ(GetScriptVariable("MISSING"), "0");
  EXPECT_EQ(GetScriptVariable("NODRIVE"), "0");
}

// A CD-ROM drive has no free space, whatever the host folder behind it has; its size is what the medium holds.
TEST_F(ComponentStatements, CheckDiskSpaceOnACdRomAnswersNothingFree) {
  const auto cd = *platform::machine::resolveWindowsPath("D:\\");
  std::filesystem::create_directories(cd / "setup");
  std::ofstream(cd / "setup" / "data.cab") << std::string(3000, 'x');
  std::ofstream(cd / "autorun.inf") << "[autorun]\r\n";
  Run({Line{"Check Disk Space", {"FREE", "D:\\setup", "TRUE"}}, Line{"Check Disk Space", {"TOTAL", "D:\\", "FALSE"}}});
  EXPECT_EQ(GetScriptVariable("FREE"), "0");
  EXPECT_EQ(GetScriptVariable("TOTAL"), "3011");
}

}  // namespace
}  // namespace engine
