#include "actions/services/shortcut_pins.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/link_properties.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions {
namespace {

namespace machine = platform::machine;

constexpr const char* kPinned = "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\"
                                "User Pinned\\";
constexpr const char* kShortcut = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tessaly.lnk";

machine::Profile windows(int major, int minor, uint16_t language = 1033) {
  machine::Profile p;
  p.os.major = uint32_t(major);
  p.os.minor = uint32_t(minor);
  p.languageId = language;
  return p;
}

bool exists(const std::string& path) { return machine::GetFileAttributes(path) != machine::kInvalidFileAttributes; }

// A program and a shortcut to it (and a shortcut to a document, which offers no pin verb).
void makeShortcuts() {
  ASSERT_EQ(machine::SHCreateDirectoryEx("C:\\Program Files (x86)\\Tessaly"), 0u);
  std::ofstream(*machine::resolveWindowsPath("C:\\Program Files (x86)\\Tessaly\\Plinth.exe")) << "program";
  std::ofstream(*machine::resolveWindowsPath("C:\\Program Files (x86)\\Tessaly\\readme.txt")) << "text";
  machine::SHCreateDirectoryEx("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  machine::ShellLink link;
  link.target = "C:\\Program Files (x86)\\Tessaly\\Plinth.exe";
  ASSERT_TRUE(machine::saveShellLink(kShortcut, link));
  link.target = "C:\\Program Files (x86)\\Tessaly\\readme.txt";
  ASSERT_TRUE(machine::saveShellLink("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Readme.lnk", link));
}

TEST(ShortcutPins, Windows7PinsAndUnpinsThroughTheShellVerbs) {
  machine::TestMachine m(windows(6, 1));
  makeShortcuts();
  std::vector<std::string> seen;
  PinShortcut(kShortcut, "", true, true, true, true,
              [&](const std::string& verb, int position, int min, int max) {
                seen.push_back(verb + " " + std::to_string(position) + "/" + std::to_string(min) + "-" + std::to_string(max));
              });
  EXPECT_EQ(seen, (std::vector<std::string>{"&Open 1/0-3", "Pin to Start Men&u 2/0-3", "Pin to Tas&kbar 3/0-3"}));
  const std::string taskbarItem = std::string(kPinned) + "TaskBar\\Tessaly.lnk";
  ASSERT_TRUE(exists(taskbarItem));
  EXPECT_TRUE(exists(std::string(kPinned) + "StartMenu\\Tessaly.lnk"));
  EXPECT_EQ(machine::loadShellLink(taskbarItem)->target, "C:\\Program Files (x86)\\Tessaly\\Plinth.exe");
  // Windows 7 has no Start screen: nothing else was written.
  EXPECT_FALSE(exists("C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Application Shortcuts"));

  PinShortcut(kShortcut, "", true, false, false, false);
  EXPECT_FALSE(exists(taskbarItem));
  EXPECT_TRUE(exists(std::string(kPinned) + "StartMenu\\Tessaly.lnk"));
}

TEST(ShortcutPins, PlacesFollowTheWindowsVersion) {
  {
    machine::TestMachine vista(windows(6, 0));
    makeShortcuts();
    PinShortcut(kShortcut, "", true, false, false, true);
    EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  }
  machine::TestMachine eight(windows(6, 2));
  makeShortcuts();
  const std::string screen = "C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Application Shortcuts\\Tessaly";
  int verbs = 0;
  PinShortcut(kShortcut, "", false, false, true, true, [&](const std::string&, int, int, int) { ++verbs; });
  EXPECT_TRUE(exists(screen + "\\Tessaly.lnk"));
  EXPECT_EQ(verbs, 0);  // the Start screen uses no shell verb
  PinShortcut(kShortcut, "", true, false, true, true);
  EXPECT_TRUE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  PinShortcut(kShortcut, "", true, false, true, false);
  EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  EXPECT_FALSE(exists(screen));
}

TEST(ShortcutPins, ShortcutWithoutPinVerbGoesThroughTheAltFile) {
  machine::TestMachine m(windows(6, 1));
  makeShortcuts();
  const std::string readme = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Readme.lnk";
  PinShortcut(readme, kShortcut, true, false, false, true);
  EXPECT_TRUE(exists(std::string(kPinned) + "TaskBar\\Readme.lnk"));
  EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  PinShortcut(readme, kShortcut, true, false, false, false);
  EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\Readme.lnk"));
  EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  // Neither file exists: nothing happens.
  PinShortcut("C:\\none.lnk", "", true, true, true, true);
  EXPECT_FALSE(exists(std::string(kPinned) + "TaskBar\\none.lnk"));
}

TEST(ShortcutPins, VerbsInTheSystemsLanguage) {
  machine::TestMachine m(windows(6, 1, 1031));
  makeShortcuts();
  EXPECT_EQ(GetLocalizedPinVerbs(true, true), (std::vector<std::string>{"An &Taskleiste anheften"}));
  struct Case {
    const char* text;
    bool pin, taskbar, expected;
  } cases[] = {
      {"An &Taskleiste anheften", true, true, true},
      {"an taskleiste ANHEFTEN", true, true, true},   // case and the accelerator mark
      {"An Tas&kleiste anheften", true, true, true},  // a mark in another place
      {"Von &Taskleiste l\xF6sen", true, true, false},
      {"Von &Taskleiste l\xF6sen", false, true, true},
      {"Pin to Tas&kbar", true, true, false},
      {"", true, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPinVerb(c.text, c.pin, c.taskbar), c.expected) << c.text;
  PinShortcut(kShortcut, "", true, true, false, true);
  EXPECT_TRUE(exists(std::string(kPinned) + "TaskBar\\Tessaly.lnk"));
  EXPECT_TRUE(exists(std::string(kPinned) + "StartMenu\\Tessaly.lnk"));
}

TEST(ShortcutPins, WindowsXpReadsTheStartMenuVerbFromShell32) {
  machine::Profile xp = windows(5, 1);
  xp.machine64Bit = false;
  machine::TestMachine m(xp);
  EXPECT_EQ(GetLocalizedPinVerbs(true, false), (std::vector<std::string>{"Pin to Start Men&u"}));
  EXPECT_TRUE(GetLocalizedPinVerbs(true, true).empty());
  EXPECT_EQ(LoadModuleString(GetSystemFolderPath() + "shell32.dll", 5382), "Unpin from Start Men&u");
  EXPECT_EQ(LoadModuleString(GetSystemFolderPath() + "shell32.dll", 1), "");
}

TEST(ShortcutPins, AppIdAndNotNewMark) {
  machine::TestMachine m;
  makeShortcuts();
  SetShortcutAppId(kShortcut, "Rostvale.Tessaly.Plinth");
  MarkShortcutNotNew(kShortcut);
  SetShortcutAppId(kShortcut, "Rostvale.Tessaly");  // replaces the value, keeps the mark
  auto link = machine::loadShellLink(kShortcut);
  ASSERT_TRUE(link);
  EXPECT_EQ(machine::linkTextProperty(*link, machine::kAppUserModelFormat, 5), "Rostvale.Tessaly");
  EXPECT_EQ(machine::linkBoolProperty(*link, machine::kAppUserModelFormat, 8), true);
  EXPECT_EQ(link->target, "C:\\Program Files (x86)\\Tessaly\\Plinth.exe");
  const std::string listing = machine::describeShellLink(*link);
  EXPECT_NE(listing.find("AppUserModel ID: Rostvale.Tessaly\n"), std::string::npos);
  SetShortcutAppId("C:\\none.lnk", "x");
  EXPECT_FALSE(exists("C:\\none.lnk"));
}

}  // namespace
}  // namespace actions
