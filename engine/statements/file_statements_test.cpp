#include "engine/statements/file_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_version.h"
#include "platform/machine/security.h"
#include "platform/machine/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;

class FileStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterFileStatements(registry_);
  }
  fs::path Host(const std::string& drive_path) const { return machine_.root() / "drives" / drive_path; }
  void Put(const std::string& drive_path, const std::string& text) {
    fs::create_directories(Host(drive_path).parent_path());
    std::ofstream(Host(drive_path), std::ios::binary) << text;
  }
  std::string Contents(const std::string& drive_path) const {
    std::ifstream in(Host(drive_path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(context_, registry_, command, std::move(parameters));
  }
  // The statements share one run record (the read sequence lives in it).
  void ExecInRun(ScriptRun& run, const std::string& command, std::vector<std::string> parameters) {
    testing::ScriptFixture script({testing::Line{command, std::move(parameters)}});
    const ScriptLists lists = script.lists();
    ScriptRun probe(context_, lists);
    probe.Pointer = 1;
    // Parameters come from the probe; the text file state lives in `run`.
    std::swap(probe.OpenTextFile, run.OpenTextFile);
    std::swap(probe.OpenTextFileName, run.OpenTextFileName);
    probe.CurrentCommand = command;
    (*registry_.Find(command))(probe, probe.Current());
    std::swap(probe.OpenTextFile, run.OpenTextFile);
    std::swap(probe.OpenTextFileName, run.OpenTextFileName);
  }

  pm::TestMachine machine_;
  EngineContext context_;
  StatementRegistry registry_;
};

TEST_F(FileStatements, TheSearchListsSubFolderContentThenTheFolderThenItsFiles) {
  Put("C/A/a.txt", "a");
  Put("C/A/B/b.txt", "b");
  Put("C/A/B/c.log", "c");
  Put("C/A/d.log", "d");
  using L = std::vector<std::string>;
  EXPECT_EQ(FindAllFiles("C:\\A\\*.*", true, true), (L{"C:\\A\\B\\b.txt", "C:\\A\\B\\c.log", "C:\\A\\B",
                                                       "C:\\A\\a.txt", "C:\\A\\d.log"}));
  EXPECT_EQ(FindAllFiles("C:\\A\\*.log", true, true), (L{"C:\\A\\B\\c.log", "C:\\A\\B", "C:\\A\\d.log"}));
  EXPECT_EQ(FindAllFiles("C:\\A\\*.txt", false, false), (L{"C:\\A\\a.txt"}));
  EXPECT_EQ(FindAllFiles("C:\\Missing\\*.*", true, true), L{});

  Exec("Find All Files", {"C:\\A\\*.txt", "TRUE", "TRUE", "$found$"});
  EXPECT_EQ(GetScriptVariable("FOUND"), "C:\\A\\B\\b.txt|C:\\A\\B|C:\\A\\a.txt");
}

TEST(FileListText, QuotesEntriesWithBlanksQuotesOrBars) {
  EXPECT_EQ(FileListText({"C:\\My Files\\a.txt", "C:\\b.txt"}), "\"C:\\My Files\\a.txt\"|C:\\b.txt");
  EXPECT_EQ(FileListText({"C:\\x\"y", "a|b", ""}), "\"C:\\x\"\"y\"|\"a|b\"|");
}

TEST_F(FileStatements, DeleteFilesRecursiveEmptiesTheTreeButNeverFollowsALink) {
  Put("C/T/1.txt", "1");
  Put("C/T/L1/2.txt", "2");
  Put("C/T/L1/L2/3.txt", "3");
  Put("C/T/L1/L2/L3/4.txt", "4");
  Put("C/Keep/precious.txt", "p");
  fs::create_directory_symlink(Host("C/Keep"), Host("C/T/L1/link"));
  Exec("Delete Files Recursive", {"C:\\T\\*.*"});
  EXPECT_TRUE(fs::exists(Host("C/T")));
  EXPECT_TRUE(fs::is_empty(Host("C/T")));
  EXPECT_EQ(Contents("C/Keep/precious.txt"), "p");  // the link went, not what it named

  // A drive root is refused as a whole.
  Put("C/top.txt", "t");
  Exec("Delete Files Recursive", {"C:\\*.*"});
  EXPECT_TRUE(fs::exists(Host("C/top.txt")));
}

TEST_F(FileStatements, AReadSequenceMovesOneLinePerStatementAndStartsAgain) {
  Put("C/t.txt", "one\r\ntwo\r\nthree\r\n");
  testing::ScriptFixture none({});
  ScriptRun run(context_, none.lists());
  std::vector<std::pair<std::string, std::string>> seen;
  for (int i = 0; i < 4; ++i) {
    ExecInRun(run, "Read from Text File", {"C:\\t.txt", "line", "eof"});
    seen.emplace_back(GetScriptVariable("LINE"), GetScriptVariable("EOF"));
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"one", "FALSE"}, {"two", "FALSE"}, {"three", "TRUE"}, {"one", "FALSE"}}));
  // A write to the file ends the sequence: the next read starts at the top again.
  ExecInRun(run, "Write to Text File", {"C:\\t.txt", "zero", "TRUE"});
  EXPECT_EQ(Contents("C/t.txt"), "zero\r\none\r\ntwo\r\nthree\r\n");
  ExecInRun(run, "Read from Text File", {"C:\\T.TXT", "line", "eof"});
  EXPECT_EQ(GetScriptVariable("LINE"), "zero");

  Put("C/two.txt", "a\nb");
  ExecInRun(run, "Read from Text File", {"#READALL\\C:\\two.txt", "all", "end"});
  EXPECT_EQ(GetScriptVariable("ALL"), "a$NEWLINE$b");
  EXPECT_EQ(GetScriptVariable("END"), "TRUE");
  // A missing file: the flag is TRUE and the line variable keeps its value.
  ExecInRun(run, "Read from Text File", {"C:\\none.txt", "all", "end"});
  EXPECT_EQ(GetScriptVariable("ALL"), "a$NEWLINE$b");
  EXPECT_EQ(GetScriptVariable("END"), "TRUE");
}

TEST_F(FileStatements, WriteToTextFileAppendsOrInsertsAndCreatesTheFile) {
  Exec("Write to Text File", {"C:\\new.txt", "first", "FALSE"});
  Exec("Write to Text File", {"C:\\new.txt", "second", "FALSE"});
  Exec("Write to Text File", {"C:\\new.txt", "top", "TRUE"});
  EXPECT_EQ(Contents("C/new.txt"), "top\r\nfirst\r\nsecond\r\n");
}

// Folders whose lists give Everyone read only, SYSTEM alone anything, or Everyone full control: writes are refused
// where the lists say so and leave the file as it was, a file that may not be read reads as a missing one, and a
// new file takes what its folder passes on.
TEST_F(FileStatements, TextFilesFollowTheAccessListsOfTheirFolders) {
  namespace sec = pm::security;
  const auto restrict = [](const std::string& folder, std::vector<sec::Ace> dacl) {
    sec::SecurityDescriptor sd = sec::defaultDescriptor();
    sd.daclPresent = true;
    sd.daclProtected = true;
    sd.dacl = std::move(dacl);
    ASSERT_EQ(sec::SetSecurity(sec::ObjectKind::File, folder, sd), 0u);
  };
  constexpr uint8_t kInherit = sec::kObjectInherit | sec::kContainerInherit;
  Put("C/ReadOnly/a.txt", "one\r\n");
  Put("C/Closed/a.txt", "one\r\n");
  fs::create_directories(Host("C/Open"));
  restrict("C:\\ReadOnly", {{true, kInherit, 0x1200A9, "S-1-1-0"}});
  restrict("C:\\Closed", {{true, kInherit, 0x1F01FF, "S-1-5-18"}});  // SYSTEM only
  restrict("C:\\Open", {{true, kInherit, 0x1F01FF, "S-1-1-0"}});

  struct Case {
    std::string file;
    bool written;   // Write to Text File changes the file (or makes it)
    bool readable;  // Read from Text File gets its first line
  };
  for (const Case& c : std::vector<Case>{{"ReadOnly\\a.txt", false, true},
                                         {"ReadOnly\\new.txt", false, false},
                                         {"Closed\\a.txt", false, false},
                                         {"Closed\\new.txt", false, false},
                                         {"Open\\new.txt", true, true}}) {
    SCOPED_TRACE(c.file);
    const std::string path = "C:\\" + c.file;
    std::string host = c.file;
    std::replace(host.begin(), host.end(), '\\', '/');
    const bool existed = fs::exists(Host("C/" + host));
    const std::string before = Contents("C/" + host);
    Exec("Write to Text File", {path, "two", "TRUE"});
    if (c.written) EXPECT_EQ(Contents("C/" + host), "two\r\n" + before);
    else EXPECT_EQ(Contents("C/" + host), before);
    EXPECT_EQ(fs::exists(Host("C/" + host)), existed || c.written);

    SetScriptVariable("LINE", "kept", "test");
    Exec("Read from Text File", {path, "line", "eof"});
    EXPECT_EQ(GetScriptVariable("LINE"), c.readable ? (c.written ? "two" : "one") : "kept");
    if (!c.readable) {
      EXPECT_EQ(GetScriptVariable("EOF"), "TRUE");
    }
  }
  const auto made = sec::GetSecurity(sec::ObjectKind::File, "C:\\Open\\new.txt");
  ASSERT_TRUE(made);
  EXPECT_EQ(sec::toSddl(*made), "O:BAD:(A;ID;0x1f01ff;;;WD)");
}

TEST_F(FileStatements, CheckFileVersionComparesFourNumbers) {
  pm::VersionResourceSpec spec;
  spec.major = 2;
  const auto image = pm::buildVersionPeImage(spec);
  Put("C/app.dll", std::string(image.begin(), image.end()));
  for (auto [reference, expected] : {std::pair{"1.9", "TRUE"}, {"2.0", "FALSE"}, {"2.0.0.1", "FALSE"}, {"", "TRUE"}}) {
    Exec("Check File Version", {"newer", "C:\\app.dll", "FALSE", "", reference});
    EXPECT_EQ(GetScriptVariable("NEWER"), expected) << reference;
  }
  spec.major = 1;
  spec.minor = 10;
  const auto other = pm::buildVersionPeImage(spec);
  Put("C/old.dll", std::string(other.begin(), other.end()));
  Exec("Check File Version", {"newer", "C:\\app.dll", "TRUE", "C:\\old.dll", ""});
  EXPECT_EQ(GetScriptVariable("NEWER"), "TRUE");
  EXPECT_THROW(Exec("Check File Version", {"newer", "C:\\app.dll", "FALSE", "", "x.1"}), std::exception);
}

TEST_F(FileStatements, IniValuesAndFolderLocations) {
  Put("C/app.ini", "[Main]\r\nPath = \"C:\\App\"\r\n");
  Exec("Get INI File Settings", {"path", "C:\\app.ini", "Main", "Path"});
  EXPECT_EQ(GetScriptVariable("PATH"), "C:\\App");
  Exec("Get INI File Settings", {"path", "C:\\app.ini", "Main", ""});
  EXPECT_EQ(GetScriptVariable("PATH"), "");
  Exec("Get INI File Settings", {"path", "C:\\missing.ini", "Main", "Path"});
  EXPECT_EQ(GetScriptVariable("PATH"), "");

  Exec("Get Folder Location", {"where", "99", "FALSE"});
  EXPECT_EQ(GetScriptVariable("WHERE"), "");
  EXPECT_THROW(Exec("Get Folder Location", {"where", "x", "FALSE"}), std::exception);
}

// Every folder code on a new Windows 7 machine, for the user ("FALSE") and for all users ("TRUE"); "=" where
// both are the same folder. U is the user's profile, R its roaming and L its local application data.
TEST_F(FileStatements, EveryFolderCodeOnWindows7) {
  const std::string U = "C:\\Users\\Administrator\\", R = U + "AppData\\Roaming\\", L = U + "AppData\\Local\\";
  const std::string W = R + "Microsoft\\Windows\\", menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\";
  const std::string same = "=";
  const std::vector<std::pair<std::string, std::string>> codes = {
      {L + "Microsoft\\Windows\\Temporary Internet Files\\", same},           // 0
      {W + "Cookies\\", same},                                                  // 1
      {U + "Documents\\", "C:\\Users\\Public\\Documents\\"},                   // 2
      {U + "Favorites\\", same},  // 3: from NT 6 on the common favorites are the user's
      {U + "Music\\", "C:\\Users\\Public\\Music\\"},                           // 4
      {U + "Pictures\\", "C:\\Users\\Public\\Pictures\\"},                     // 5
      {U + "Videos\\", "C:\\Users\\Public\\Videos\\"},                         // 6
      {W + "Network Shortcuts\\", same},                                        // 7
      {W + "Printer Shortcuts\\", same},                                        // 8
      {"C:\\", same},                                                           // 9: the boot folder
      {"D:\\", same},                                                           // 10: the first CD-ROM drive
      {W + "Start Menu\\Programs\\Administrative Tools\\", menu + "Programs\\Administrative Tools\\"},  // 11
      {W + "Start Menu\\", menu},                                                // 12
      {W + "Start Menu\\Programs\\Startup\\", menu + "Programs\\Startup\\"},     // 13
      {W + "Start Menu\\Programs\\", menu + "Programs\\"},                       // 14
      {R, "C:\\ProgramData\\"},                                                 // 15
      {L + "Microsoft\\Windows\\Burn\\Burn\\", same},                           // 16
      {U + "Desktop\\", "C:\\Users\\Public\\Desktop\\"},                       // 17
      {"C:\\Windows\\Fonts\\", same},                                           // 18
      {U, "C:\\Users\\"},                                                       // 19: the profiles folder
      {"C:\\Program Files (x86)\\", "C:\\Program Files (x86)\\Common Files\\"},  // 20
      {W + "Recent\\", same},                                                   // 21
      {W + "SendTo\\", same},                                                   // 22
      {"C:\\Windows\\SysWOW64\\", same},  // 23: a 32-bit setup for a 32-bit platform
      {W + "Templates\\", same},                                                // 24
      {"C:\\Windows\\", same},                                                  // 25
      {R + "Microsoft\\Internet Explorer\\Quick Launch\\", same},               // 26
      {"C:\\inetpub\\wwwroot\\", same},                                         // 27
      {L, same},                                                                // 28
      {"", same},  // 29: no Start screen before Windows 8
  };
  for (size_t code = 0; code < codes.size(); ++code) {
    const auto& [own, common] = codes[code];
    Exec("Get Folder Location", {"where", std::to_string(code), "FALSE"});
    EXPECT_EQ(GetScriptVariable("WHERE"), own) << "code " << code;
    Exec("Get Folder Location", {"where", std::to_string(code), "TRUE"});
    EXPECT_EQ(GetScriptVariable("WHERE"), common == same ? own : common) << "code " << code << " TRUE";
  }
}

// Code 29 on Windows 8: the Start screen folder as its folder description names it, before the folder exists.
TEST(FolderLocations, TheStartScreenFolderComesFromItsFolderDescription) {
  pm::Profile eight;
  eight.os.minor = 2;
  eight.os.build = 9200;
  pm::TestMachine machine(eight);
  EngineContext context;
  StatementRegistry registry;
  RegisterFileStatements(registry);
  testing::RunStatement(context, registry, "Get Folder Location", {"where", "29", "FALSE"});
  EXPECT_EQ(GetScriptVariable("WHERE"), "C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Application Shortcuts\\");
}

}  // namespace
}  // namespace engine
