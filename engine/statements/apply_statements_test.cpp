#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/state/bootstrap.h"
#include "engine/statements/install_statements.h"
#include "engine/system/file_utils.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using testing::Line;
using Strings = std::vector<std::string>;

constexpr char kProduct[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char kRevision[] = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
constexpr char kCache[] = "C:\\ProgramData\\{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\\";
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kIdent[] = "SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\";

fs::path Host(const std::string& path) { return *pm::resolveWindowsPath(path); }

void WriteHost(const std::string& path, const std::string& text) {
  fs::create_directories(Host(path).parent_path());
  std::ofstream(Host(path), std::ios::binary) << text;
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(Host(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool KeyExists(pm::HKEY root, const std::string& key) {
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(root, key, 0, 0x20019, &handle) != 0) return false;
  pm::RegCloseKey(handle);
  return true;
}

std::string Text(pm::HKEY root, const std::string& key, const std::string& name) {
  return pm::readRegistryText(root, key, name).value_or("<missing>");
}

// A setup beside its side files in C:\Setup, with the doubles and the real bootstrap; administrator, so the
// cache lies in C:\ProgramData and the entries under HKEY_LOCAL_MACHINE.
class ApplyChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::InstallDoubles doubles(h.context);
    msi = doubles.msi;
    native = doubles.native;
    h.context.SetBootstrap(std::make_unique<InstallerBootstrap>());
    auto& s = h.context.startup;
    s.program_path = "C:\\Setup\\setup.exe";
    s.program_folder = "C:\\Setup\\";
    s.base_name = "setup";
    s.data_folder = "C:\\Setup\\data\\";
    s.temp_folder = "C:\\Windows\\Temp\\";
    SetProgramArguments({s.program_path});
    auto& script = h.context.script;
    script.product_code = kProduct;
    script.revision_code = kRevision;
    script.title = "Acme Tools";
    script.publisher = "Acme";
    script.version = "2.5.1";
    for (const char* file : {"setup.exe", "setup.msi", "setup.res", "qel.lib"})
      WriteHost(std::string("C:\\Setup\\") + file, std::string("content of ") + file);
    WriteHost(std::string("C:\\Setup\\data\\") + kProduct, "");
  }

  // Runs the lines; statement i has the header "0000000<i>".
  void Run(std::vector<Line> lines) {
    Strings headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      headers.push_back("0000000" + std::to_string(i));
      headers.push_back(std::to_string(i));
    }
    h.context.model = StatementModel(headers, {});
    h.Run(lines);
  }
  std::string Var(const char* name) { return GetScriptVariable(name); }

  testing::InterpreterHarness h;
  testing::RecordingInstaller* msi = nullptr;
  testing::NativeDouble* native = nullptr;
};

TEST_F(ApplyChanges, RunnerResultsGiveTheResultTextsAndOnlySuccessRegisters) {
  struct Case {
    int result;
    const char* error;
    const char* text;
    const char* reboot;
    bool registered;
  } cases[] = {{-1, "Fatal error during installation", "ERROR", "FALSE", false},
               {0, "User cancelled", "CANCEL", "FALSE", false},
               {1, "", "COMPLETE", "FALSE", true},
               {2, "", "REBOOT", "TRUE", true}};
  for (const Case& c : cases) {
    pm::RegDeleteTree(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Acme Tools");
    msi->next_result = c.result;
    msi->next_error = c.error;
    Run({Line{"Apply Changes", {"Progress", "$RESULT$", "TRUE", "FALSE"}},
         Line{"Trace", {"$RESULT$|$REBOOTCOMPUTER$|$LASTERROR$"}}});
    ASSERT_EQ(h.trace.size(), 1u);
    EXPECT_EQ(h.trace.back(), std::string(c.text) + "|" + c.reboot + "|" + c.error) << c.result;
    EXPECT_EQ(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Acme Tools"), c.registered) << c.result;
    h.trace.clear();
  }
  const WindowsInstallerRun& run = msi->runs.back();
  EXPECT_FALSE(run.is_patch);
  EXPECT_EQ(run.package_path, "C:\\Windows\\Temp\\setup.msi");
  EXPECT_TRUE(run.install);
  EXPECT_FALSE(run.advertise);
  EXPECT_EQ(run.product_code, kProduct);
  EXPECT_EQ(run.progress_design_file, "Progress.dfm");
  // MSINTEMP was queued and reached the change list handed over.
  EXPECT_NE(run.change_list.find("MSINTEMP,C:\\Windows\\Temp\\"), std::string::npos) << run.change_list;
  EXPECT_NE(std::find(msi->queue.begin(), msi->queue.end(), "MSINTEMP=C:\\Windows\\Temp\\"), msi->queue.end());
}

TEST_F(ApplyChanges, ApplyPatchRunsTheMspBesideThePackageAndRegistersNothing) {
  Run({Line{"Apply Patch", {"R"}}, Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"COMPLETE"}));
  ASSERT_EQ(msi->runs.size(), 1u);
  EXPECT_TRUE(msi->runs[0].is_patch);
  EXPECT_EQ(msi->runs[0].package_path, "C:\\Windows\\Temp\\setup.msp");
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Acme Tools"));

  // The native engine applies no patches.
  h.trace.clear();
  Run({Line{"Set", {"NATIVE_ENGINE", "TRUE"}}, Line{"Apply Patch", {"R"}}, Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"ERROR"}));
  EXPECT_EQ(msi->runs.size(), 1u);
}

TEST_F(ApplyChanges, MissingSourcesInASilentMaintenanceRunCancel) {
  fs::remove(Host(std::string("C:\\Setup\\data\\") + kProduct));
  msi->installed_product = kProduct;  // maintenance: installed with this package
  msi->installed_package = kRevision;
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}, Line{"Trace", {"$R$|$LASTERROR$"}}});
  EXPECT_EQ(h.trace, (Strings{"CANCEL|Original setup sources required to complete operation, sources not found"}));
  EXPECT_TRUE(msi->runs.empty());
  EXPECT_TRUE(h.boxes().empty());
}

TEST_F(ApplyChanges, ALocatedFolderWithTheMarkerInDataBecomesDataDir) {
  fs::remove(Host(std::string("C:\\Setup\\data\\") + kProduct));
  WriteHost(std::string("D:\\Media\\data\\") + kProduct, "");
  msi->installed_product = kProduct;
  msi->installed_package = kRevision;
  h.context.startup.silent = false;
  Strings asked;
  SetFolderPicker([&asked](std::string_view title, std::string_view, std::string& folder) {
    asked.emplace_back(title);
    folder = asked.size() == 1 ? "C:\\Nowhere" : "D:\\Media";
    return true;
  });
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}, Line{"Trace", {"$R$|$DATADIR$"}}});
  SetFolderPicker(nullptr);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(h.trace, (Strings{"COMPLETE|D:\\Media\\data\\"}));
}

TEST_F(ApplyChanges, LanguageRenamesThePackageBeforeTheRun) {
  // The user chose German at the start of the run.
  struct ChooseGerman : EnglishLanguage {
    bool ChooseLanguage(EngineContext& context) override {
      context.CurrentLanguage = context.LoadedLanguage = "German";
      return true;
    }
  };
  h.context.SetLanguage(std::make_unique<ChooseGerman>());
  Run({Line{"Create Shortcut", {"C:\\App\\a.exe", "App", "C:\\Menu", "Desc", "", "", "", "", ""}},
       Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}});
  EXPECT_EQ(msi->calls, (Strings{"shortcuts C:\\Windows\\Temp\\setup.msi 1", "progids C:\\Windows\\Temp\\setup.msi 0",
                                 "run C:\\Windows\\Temp\\setup.msi"}));
  EXPECT_EQ(msi->shortcut_renames, (Strings{"P00000000_1", "App~1|App", "Desc"}));
  EXPECT_NE(std::find(msi->queue.begin(), msi->queue.end(), "ProductLanguage=1031"), msi->queue.end());
}

TEST_F(ApplyChanges, NativePassesAndTheirResults) {
  struct Case {
    const char* name;
    const char* install;
    const char* uninstall;
    const char* delay;
    std::deque<bool> answers;
    int native_result;
    bool reboot;
    bool cancelled;
    Strings calls;
    const char* text;
  } cases[] = {
      // Performed when reached: only the pins of the previous installation are removed.
      {"immediate install", "TRUE", "FALSE", "FALSE", {}, 1, false, false, {"run UNPIN 0"}, "COMPLETE"},
      {"spooled install", "TRUE", "FALSE", "TRUE", {}, 1, true, false, {"run UNPIN 0", "run DELAYEDINSTALL 0"},
       "REBOOT"},
      {"failed spooled pass", "TRUE", "FALSE", "TRUE", {true, false}, 0, false, false,
       {"run UNPIN 0", "run DELAYEDINSTALL 0", "run ROLLBACK 0"}, "ERROR"},
      {"cancelled spooled pass", "TRUE", "FALSE", "TRUE", {true, false}, 0, false, true,
       {"run UNPIN 0", "run DELAYEDINSTALL 0", "run ROLLBACK 0"}, "CANCEL"},
      {"removal", "FALSE", "TRUE", "FALSE", {}, 1, false, false, {"run UNPIN 0", "run UNINSTALL 0"}, "COMPLETE"},
  };
  for (Case& c : cases) {
    native->calls.clear();
    native->answers = c.answers;
    native->result = c.native_result;
    native->reboot = c.reboot;
    Run({Line{"Set", {"NATIVE_ENGINE", "TRUE"}}, Line{"Set", {"DELAYUNTIL_APPLYCHANGES", c.delay}},
         Line{"Set", {"VOSK_IsCancelled", c.cancelled ? "TRUE" : "FALSE"}},
         Line{"Apply Changes", {"Progress", "R", c.install, c.uninstall}}, Line{"Trace", {"$R$"}}});
    // A successful installation registers: the pins and the undo logs follow.
    Strings expected = c.calls;
    if (std::string(c.text) == "COMPLETE" || std::string(c.text) == "REBOOT") {
      if (std::string(c.install) == "TRUE") {
        expected.push_back("run PIN 0");
        expected.push_back(std::string("append logs ") + kCache + kProduct);
      }
    }
    EXPECT_EQ(native->calls, expected) << c.name;
    EXPECT_EQ(h.trace, (Strings{c.text})) << c.name;
    h.trace.clear();
  }
  EXPECT_TRUE(msi->runs.empty());
}

TEST_F(ApplyChanges, ForeignLogRemovalDeletesOnlyTheLogFiles) {
  const std::string base = "C:\\Shared\\Logs\\product";
  for (const char* suffix : {".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log"})
    WriteHost(base + suffix, "x");
  WriteHost("C:\\Shared\\Logs\\other.txt", "keep");
  Run({Line{"Set", {"NATIVE_ENGINE", "TRUE"}}, Line{"Set", {"NATIVE_LOGGING", base}},
       Line{"Set", {"NATIVE_OLDLOG", "C:\\Shared\\Logs\\old"}},
       Line{"Apply Changes", {"Progress", "R", "FALSE", "TRUE"}}, Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"COMPLETE"}));
  EXPECT_EQ(native->calls, (Strings{"run UNINSTALL 0"}));  // no UNPIN for a foreign log
  EXPECT_FALSE(fs::exists(Host(base + ".native.data.log")));
  EXPECT_EQ(ReadHost("C:\\Shared\\Logs\\other.txt"), "keep");
}

TEST_F(ApplyChanges, RegistrationFillsTheCacheAndTheEntriesAndRemovalTakesThemAway) {
  Run({Line{"Set", {"TARGETDIR", "C:\\Program Files\\Acme\\"}},
       Line{"Install Service", {"", "$TARGETDIR$", "", "svc", "Service", "Runs", "0", "FALSE", "", "", "0", "1",
                                "acct", "secret", ""}},
       Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}, Line{"Trace", {"$R$"}}});
  ASSERT_EQ(h.trace, (Strings{"COMPLETE"}));
  const std::string cache = kCache;
  for (const char* file : {"setup.exe", "setup.msi", "setup.res", "qel.lib", "setup.dat", "setup.par", "setup.lnk",
                           "instance.dat"})
    EXPECT_TRUE(FileExistsAnsi(cache + file)) << file;
  EXPECT_EQ(ReadHost(cache + "setup.msi"), "content of setup.msi");
  EXPECT_EQ(ReadHost(cache + "instance.dat"), std::string(kProduct) + "\r\n" + kRevision + "\r\nAcme Tools\r\n");
  // The package got the password through the queue; the cached change list keeps the name only.
  const std::string par = ReadHost(cache + "setup.par");
  EXPECT_NE(par.find("P00000001_7\r\n\r\n"), std::string::npos) << par;
  EXPECT_EQ(par.find("secret"), std::string::npos);
  for (const char* file : {"setup.par", "setup.lnk", "instance.dat", "setup.dat"}) {
    struct stat st{};
    ASSERT_EQ(::stat(Host(cache + file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  const std::string entry = std::string(kUninstall) + "Acme Tools";
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, entry, "UninstallString"),
            "\"" + cache + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, entry, "InstallLocation"), "C:\\Program Files\\Acme\\");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, entry, "DisplayVersion"), "2.5.1");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + kProduct, "UninstallString"), cache + "setup.exe");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, std::string(kIdent) + kProduct, ""), cache);
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, entry, 0, 0x20019, &key), 0);
  std::uint32_t major = 0, size = 4;
  pm::RegType type{};
  pm::RegQueryValueEx(key, "VersionMinor", &type, reinterpret_cast<std::uint8_t*>(&major), &size);
  pm::RegCloseKey(key);
  EXPECT_EQ(major, 5u);

  h.trace.clear();
  Run({Line{"Apply Changes", {"Progress", "R", "FALSE", "TRUE"}}, Line{"Trace", {"$R$"}}});
  ASSERT_EQ(h.trace, (Strings{"COMPLETE"}));
  EXPECT_FALSE(DirectoryExistsAnsi(cache));
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, entry));
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kIdent) + kProduct));
  EXPECT_TRUE(KeyExists(pm::HKEY_LOCAL_MACHINE, kUninstall));
  // The engine's keys went with its last product; a vendor key that holds something else stays.
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale"));
}

TEST_F(ApplyChanges, AMaintenanceRunFromTheCacheKeepsItsOwnFiles) {
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}});
  // Started again from the cache, as the entry's ModifyPath starts it: its program and package are the cache's.
  auto& s = h.context.startup;
  s.program_path = std::string(kCache) + "setup.exe";
  s.program_folder = kCache;
  SetProgramArguments({s.program_path});
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}, Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"COMPLETE"}));
  EXPECT_EQ(ReadHost(std::string(kCache) + "setup.exe"), "content of setup.exe");
  EXPECT_EQ(ReadHost(std::string(kCache) + "setup.msi"), "content of setup.msi");
}

TEST_F(ApplyChanges, ARemovalFromTheCachedProgramMovesTheCacheAsideUntilTheRestart) {
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}});
  const std::string cache = kCache;
  ASSERT_TRUE(FileExistsAnsi(cache + "setup.exe"));
  // The removal runs from the cache: its program is a running image, which can be renamed but not deleted.
  WriteHost("C:\\ProgramData\\~0\\taken.txt", "another folder");
  const pm::FileHandle image = pm::HoldImage(cache + "setup.exe");
  ASSERT_NE(image, pm::kInvalidFileHandle);
  Run({Line{"Apply Changes", {"Progress", "R", "FALSE", "TRUE"}}, Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"COMPLETE"}));
  EXPECT_FALSE(DirectoryExistsAnsi(cache));
  EXPECT_TRUE(FileExistsAnsi("C:\\ProgramData\\~1\\setup.exe"));
  EXPECT_FALSE(FileExistsAnsi("C:\\ProgramData\\~1\\setup.msi"));  // what could go went at once
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Acme Tools"));
  pm::CloseHandle(image);
  pm::applyPendingFileRenames();  // the restart
  EXPECT_FALSE(DirectoryExistsAnsi("C:\\ProgramData\\~1"));
  EXPECT_TRUE(FileExistsAnsi("C:\\ProgramData\\~0\\taken.txt"));
}

TEST_F(ApplyChanges, AdvertiseMarksTheCacheUntilTheNextInstallation) {
  Run({Line{"Apply Changes", {"Progress", "R", "FALSE", "FALSE"}}});
  EXPECT_TRUE(msi->runs.back().advertise);
  EXPECT_TRUE(DirectoryExistsAnsi(std::string(kCache) + "__ad"));
  EXPECT_NE(pm::GetFileAttributes(std::string(kCache) + "__ad") & pm::kFileAttributeCompressed, 0u);
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}});
  EXPECT_FALSE(DirectoryExistsAnsi(std::string(kCache) + "__ad"));
  EXPECT_TRUE(FileExistsAnsi(std::string(kCache) + "setup.exe"));
}

TEST_F(ApplyChanges, SaveDataKeepsTheCacheButDeletesTheKeysUnderBothRoots) {
  Run({Line{"Apply Changes", {"Progress", "R", "TRUE", "FALSE"}}});
  for (pm::HKEY root : {pm::HKEY_CURRENT_USER}) {
    pm::HKEY key = 0;
    pm::RegCreateKeyEx(root, std::string(kIdent) + kProduct, 0, 0xF003F, &key, nullptr);
    pm::RegCloseKey(key);
  }
  Run({Line{"Set", {"SAVEDATA", "true"}}, Line{"Apply Changes", {"Progress", "R", "FALSE", "TRUE"}}});
  EXPECT_TRUE(FileExistsAnsi(std::string(kCache) + "setup.exe"));
  for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_CURRENT_USER}) {
    EXPECT_FALSE(KeyExists(root, std::string(kUninstall) + "Acme Tools"));
    EXPECT_FALSE(KeyExists(root, std::string(kIdent) + kProduct));
  }
}

TEST_F(ApplyChanges, AnEmptyTitleOrProductCodeNeverDeletesTheParentKeys) {
  pm::HKEY key = 0;
  pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Other Product", 0, 0xF003F, &key, nullptr);
  pm::RegCloseKey(key);
  pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string(kIdent) + "{OTHER}", 0, 0xF003F, &key, nullptr);
  pm::RegCloseKey(key);
  pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Other", 0, 0xF003F, &key, nullptr);
  pm::RegCloseKey(key);
  h.context.script.product_code.clear();
  Run({Line{"Set", {"TITLE", ""}}, Line{"Apply Changes", {"Progress", "R", "FALSE", "TRUE"}},
       Line{"Trace", {"$R$"}}});
  EXPECT_EQ(h.trace, (Strings{"COMPLETE"}));
  EXPECT_TRUE(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Other Product"));
  EXPECT_TRUE(KeyExists(pm::HKEY_LOCAL_MACHINE, std::string(kIdent) + "{OTHER}"));
  EXPECT_TRUE(KeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Other"));
}

}  // namespace
}  // namespace engine
