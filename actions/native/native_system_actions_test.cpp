// The actions of file types, environment, INI files, ODBC, services and assemblies, each with the replay of what
// it logged: the machine comes back as it was.
#include <gtest/gtest.h>

#include <chrono>

#include "actions/native/assembly_cache_info.h"
#include "actions/native/native_paths.h"
#include "actions/native/native_test_fixture.h"
#include "actions/native/native_uninstall.h"
#include "platform/db/odbc_installer.h"
#include "platform/machine/assembly_cache.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/profile.h"
#include "platform/machine/services.h"
#include "platform/machine/window_messages.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;
namespace svc = platform::machine::services;

class NativeSystemActionsTest : public NativeEngineTest {
 protected:
  // Replays the pending entries as a pass of `uninstall` kind; the replay's result.
  int replayPending(bool uninstall) {
    TNativeThread thread(uninstall ? "UNINSTALL" : "ROLLBACK", "");
    const auto entries = PendingNativeUndo();
    ResetNativeUndoForTesting();
    return ReplayNativeUndo(thread, entries, uninstall);
  }
  std::optional<std::string> text(pm::HKEY root, const std::string& key, const std::string& name) {
    long error = 0;
    std::string value;
    if (RegReadString(root, key, name, error, value) || RegReadExpandString(root, key, name, error, value))
      return value;
    return std::nullopt;
  }
  static constexpr const char* kSystemEnvironment = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
};

TEST(CommaListRemoval, RemovesAWholeItemWithOneSeparator) {
  struct Row {
    const char *list, *value, *result;
    bool removes, removeKey;
  };
  const Row rows[] = {
      {"A, B, C", "B", "A, C", true, false}, {"A, B, C", "b", "A, C", true, false},
      {"A,B,C", "C", "A,B", true, false},    {"B, A", "B", "A", true, false},
      {"B", "B", "", true, true},            {" B ", "B", "", true, true},
      {"AB, C", "B", "", false, false},      {"A, C", "B", "", false, false},
      {"", "B", "", false, false},           {"A, B", "", "", false, false},
  };
  for (const Row& r : rows) {
    std::string result;
    bool removeKey = false;
    EXPECT_EQ(RemoveFromCommaList(r.list, r.value, result, removeKey), r.removes) << r.list << " - " << r.value;
    if (!r.removes) continue;
    EXPECT_EQ(result, r.result) << r.list << " - " << r.value;
    EXPECT_EQ(removeKey, r.removeKey) << r.list << " - " << r.value;
  }
}

TEST_F(NativeSystemActionsTest, SetEnvironmentPositionsAndTheirReplay) {
  struct Row {
    const char* old;  // nullptr: the variable is absent
    const char *position, *text, *written, *undo;
  };
  const Row rows[] = {
      {"a", "1", ";b", "a;b", "Delete Environment"},
      {"a", "0", "b;", "b;a", "Delete Environment"},
      {"C:\\Windows", "2", "C:\\New", "C:\\New", "Restore Environment"},
      {nullptr, "1", "x", "x", "Delete Environment"},
      {nullptr, "2", "x", "x", "Delete Environment"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.old ? r.old : "(absent)") + " position " + r.position);
    long error = 0;
    RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, kSystemEnvironment, "QelVar", error);
    if (r.old) {
      ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, kSystemEnvironment, "QelVar", error, r.old));
    }
    ASSERT_EQ(run("Set Environment", {"QelVar", r.text, "0", r.position, "TRUE", "TRUE"}), 1);
    EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, kSystemEnvironment, "QelVar"), std::optional<std::string>(r.written));
    EXPECT_EQ(undoNames(), std::vector<std::string>{r.undo});
    ASSERT_EQ(replayPending(true), 1);
    EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, kSystemEnvironment, "QelVar"),
              r.old ? std::optional<std::string>(r.old) : std::nullopt);
  }
}

TEST_F(NativeSystemActionsTest, SetEnvironmentModesAndAConversionError) {
  long error = 0;
  ASSERT_TRUE(RegWriteString(pm::HKEY_CURRENT_USER, "Environment", "Keep", error, "old"));
  ASSERT_EQ(run("Set Environment", {"Keep", "new", "1", "2", "TRUE", "FALSE"}), 1);  // only when absent
  EXPECT_EQ(text(pm::HKEY_CURRENT_USER, "Environment", "Keep"), "old");
  EXPECT_TRUE(undoNames().empty());
  ASSERT_EQ(run("Set Environment", {"Keep", "", "2", "2", "TRUE", "FALSE"}), 1);  // remove: no undo
  EXPECT_FALSE(text(pm::HKEY_CURRENT_USER, "Environment", "Keep"));
  EXPECT_TRUE(undoNames().empty());
  EXPECT_EQ(run("Set Environment", {"Keep", "x", "zero", "2", "TRUE", "FALSE"}), -1);
}

// A window of the machine that listens hears of every change of the environment, and of nothing else.
TEST_F(NativeSystemActionsTest, EnvironmentChangesAreBroadcastToTheWindowsOfTheMachine) {
  pm::TopLevelWindowListener window;
  ASSERT_TRUE(window.listening());
  const pm::WindowMessage change{pm::kWmSettingChange, 0, "Environment"};
  long error = 0;
  ASSERT_TRUE(RegWriteString(pm::HKEY_CURRENT_USER, "Environment", "Keep", error, "old"));
  ASSERT_EQ(run("Set Environment", {"Keep", "new", "1", "2", "TRUE", "FALSE"}), 1);  // only when absent: no change
  EXPECT_FALSE(window.receive(0));
  ASSERT_EQ(run("Set Environment", {"Path2", ";x", "0", "1", "TRUE", "TRUE"}), 1);
  EXPECT_EQ(window.receive(5000), change);
  ASSERT_EQ(run("Set Environment", {"Keep", "", "2", "2", "TRUE", "FALSE"}), 1);  // removal
  EXPECT_EQ(window.receive(5000), change);
  EXPECT_FALSE(window.receive(0));
  ASSERT_EQ(replayPending(true), 1);  // the undo of the first write
  EXPECT_EQ(window.receive(5000), change);
  EXPECT_FALSE(window.receive(0));
}

TEST_F(NativeSystemActionsTest, EditIniFileOperationsAndTheirReplay) {
  const std::string file = "C:\\App\\app.ini";
  put(file, "[Main]\r\nList=a, c\r\nName=old\r\nFull=yes\r\n");
  ASSERT_EQ(run("Edit INI File", {file, "Main", "List", "b", "3"}), 1);     // in front of the list
  ASSERT_EQ(run("Edit INI File", {file, "Main", "Name", "new", "0"}), 1);   // over a key that was there
  ASSERT_EQ(run("Edit INI File", {file, "Main", "Added", "v", "0"}), 1);    // a new key
  ASSERT_EQ(run("Edit INI File", {file, "Main", "Full", "no", "1"}), 1);    // only when empty: nothing
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "List", "", file), "b, a, c");
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "Name", "", file), "new");
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "Full", "", file), "yes");
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Remove INI Entry", "Restore INI Entry", "Remove INI Entry"}));
  ASSERT_EQ(replayPending(true), 1);
  EXPECT_EQ(read(file), "[Main]\r\nList=a, c\r\nName=old\r\nFull=yes\r\n");

  ASSERT_EQ(run("Edit INI File", {file, "Main", "List", "A", "4"}), 1);  // remove from the list, any case
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "List", "", file), "c");
  ASSERT_EQ(run("Edit INI File", {file, "Main", "List", "c", "4"}), 1);  // the last item: the key goes
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "List", "<none>", file), "<none>");
  EXPECT_TRUE(undoNames().empty());
}

TEST_F(NativeSystemActionsTest, CreateFileTypeWritesEveryValueWithItsOwnUndoEntry) {
  ASSERT_EQ(run("Create File Type", {"Qel.Doc", "C:\\App\\app.exe", "Qel document", "C:\\App\\app.exe", "1",
                                     ".abc,.abd", pt::ToCommaText({pt::ToCommaText({"open", "\"%1\""})})}),
            1);
  EXPECT_EQ(text(pm::HKEY_CLASSES_ROOT, "Qel.Doc", ""), "Qel document");
  EXPECT_EQ(text(pm::HKEY_CLASSES_ROOT, "Qel.Doc\\DefaultIcon", ""), "C:\\App\\app.exe,1");
  EXPECT_EQ(text(pm::HKEY_CLASSES_ROOT, ".abc", ""), "Qel.Doc");
  EXPECT_EQ(text(pm::HKEY_CLASSES_ROOT, ".abd", ""), "Qel.Doc");
  EXPECT_EQ(text(pm::HKEY_CLASSES_ROOT, "Qel.Doc\\Shell\\open\\Command", ""), "\"C:\\App\\app.exe\" \"%1\"");
  EXPECT_EQ(undoNames(), std::vector<std::string>(5, "Delete Registry"));
  ASSERT_EQ(replayPending(true), 1);
  for (const char* key : {"Qel.Doc", ".abc", ".abd"}) EXPECT_FALSE(RegKeyExists(pm::HKEY_CLASSES_ROOT, key)) << key;
}

TEST_F(NativeSystemActionsTest, OdbcDriverCountsUsesAndItsDataSourceOpensAndGoes) {
  put("C:\\Source\\qelodbc.dll", "driver");
  host.fileTable = {"0000000D", "NEWHEADER", "qelodbc.dll", "qelsetup.dll"};
  const std::string key = "SOFTWARE\\ODBC\\ODBCINST.INI\\Qel Driver";
  ASSERT_EQ(run("Install ODBC Driver", {"0000000D", "Qel Driver", "C:\\Drivers", "UnixODBCDriver=SQLite3"}), 1);
  long error = 0;
  uint32_t count = 0;
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, key, "Driver"), "C:\\Drivers\\qelodbc.dll");
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, key, "Setup"), "C:\\Drivers\\qelsetup.dll");
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Qel Driver"), "Installed");

  const std::string database = (machine.root() / "dsn.db").string();
  ASSERT_EQ(run("Create ODBC DSN", {"QelSource", "Qel Driver", "TRUE", "Database=" + database + "\r\nTimeout=5"}), 1);
  const std::string source = "SOFTWARE\\ODBC\\ODBC.INI\\QelSource";
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, source, "Driver"), "C:\\Drivers\\qelodbc.dll");
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, source, "Timeout"), "5");
  EXPECT_EQ(text(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", "QelSource"), "Qel Driver");
  auto resolved = platform::db::resolveDataSource("QelSource");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->unixDriver, "SQLite3");
  // A driver ODBCINST.INI does not list makes no data source.
  EXPECT_FALSE(platform::db::SQLConfigDataSource(0, platform::db::kOdbcAddDsn, "No Such Driver",
                                                 std::string("DSN=Other\0\0", 11)));

  // Installed again over a count of 3: 4; over a key without a count: 2 (the same file replaced each time).
  host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  ASSERT_TRUE(RegWriteDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, 3));
  ASSERT_EQ(run("Install ODBC Driver", {"0000000D", "Qel Driver", "C:\\Drivers", ""}), 1);
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, count));
  EXPECT_EQ(count, 4u);
  RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error);
  ASSERT_EQ(run("Install ODBC Driver", {"0000000D", "Qel Driver", "C:\\Drivers", ""}), 1);
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, count));
  EXPECT_EQ(count, 2u);

  // The replay: the newest two driver entries count 2 down to 0 (the files and the key go), the first one
  // finds the key gone and makes nothing again; the data source goes.
  ASSERT_EQ(replayPending(true), 1);
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, key));
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Qel Driver"));
  EXPECT_FALSE(FileExists("C:\\Drivers\\qelodbc.dll"));
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, source));
  EXPECT_FALSE(platform::db::resolveDataSource("QelSource"));
}

TEST_F(NativeSystemActionsTest, ServiceInstalledStartedWithAWaitThenStoppedAndDeletedByOperationFive) {
  host.platform = "x64";
  put("C:\\Source\\svc\\placeholder", "");
  const std::filesystem::path program = std::string(QEL_BIN_DIR) + "/platform_machine_test_service";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "the test service program is not built";
  std::filesystem::copy_file(program, *pm::resolveWindowsPath("C:\\Source\\qelsvc.exe"));
  host.fileTable = {"0000000E", "NEWHEADER", "qelsvc.exe", ""};
  const std::vector<std::string> record = {"0000000E", "QelSvc", "Qel Service", "Holds start pending", "", "",
                                           "C:\\Services\\Qel", "0", "FALSE", "1", "1", "", "S3cret!",
                                           "--start-pending 3000"};
  ASSERT_EQ(run("Install Service", record), 1);
  auto service = svc::find("QelSvc");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->description, "Holds start pending");
  EXPECT_EQ(service->startType, svc::kStartDemand);
  EXPECT_EQ(undoNames(),
            (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Registry", "Delete Service"}));
  // The password reaches the service manager's store only: no log line, undo entry or registry value has it.
  EXPECT_EQ(svc::accountPassword("QelSvc"), "S3cret!");
  for (const auto& line : host.Log()) EXPECT_EQ(line.find("S3cret!"), std::string::npos) << line;
  for (const auto& e : PendingNativeUndo()) EXPECT_EQ(e.data.find("S3cret!"), std::string::npos) << e.data;
  std::string names;
  ASSERT_TRUE(RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\QelSvc", names));
  for (size_t start = 0; start < names.size();) {
    size_t end = names.find("\r\n", start);
    if (end == std::string::npos) end = names.size();
    EXPECT_NE(text(pm::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\QelSvc", names.substr(start, end - start)),
              std::optional<std::string>("S3cret!"));
    start = end + 2;
  }

  // A second install over the existing service: its creation fails, the failure is ignored, nothing is logged
  // for a service this run did not create.
  host.WriteVariable("NATIVE_ERROR", "IGNORE");
  host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  ResetNativeUndoForTesting();
  ASSERT_EQ(run("Install Service", record), 1);
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Restore File", "Delete File"}));
  ResetNativeUndoForTesting();

  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(run("Control Service", {"QelSvc", "", "0", "TRUE"}), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
  EXPECT_EQ(svc::state("QelSvc"), static_cast<int>(svc::kServiceRunning));
  ASSERT_EQ(run("Control Service", {"QelSvc", "", "5", "TRUE"}), 1);
  EXPECT_FALSE(svc::find("QelSvc"));
}

TEST_F(NativeSystemActionsTest, AnAssemblyReferencedByTwoProductsStaysUntilTheLastGoes) {
  pm::AssemblyManifest manifest;
  manifest.name = "Qel.Shared";
  manifest.publicKeyToken = "0123456789abcdef";
  const auto image = pm::buildAssemblyImage(manifest);
  put("C:\\Source\\Qel.Shared.dll", std::string(image.begin(), image.end()));
  host.fileTable = {"0000000F", "NEWHEADER", "Qel.Shared.dll", "Qel.Shared, Version=1.0.0.0"};
  const std::string cached = pm::assemblyCachePath(manifest);
  put("C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\mscorlib.dll", "framework");
  ASSERT_TRUE(TAssemblyCacheInfo().available());
  for (const char* product : {"{PRODUCT-A}", "{PRODUCT-B}"}) {
    host.WriteVariable("PRODUCTCODE", product);
    ASSERT_EQ(run("Install Assembly", {"0000000F", "", "TRUE"}), 1);
  }
  EXPECT_TRUE(FileExists(cached));
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Remove Assembly", "Remove Assembly"}));
  const auto entries = PendingNativeUndo();
  ResetNativeUndoForTesting();
  TNativeThread thread("UNINSTALL", "");
  host.WriteVariable("PRODUCTCODE", "{PRODUCT-A}");
  ASSERT_EQ(ReplayNativeUndo(thread, {entries[0]}, true), 1);
  EXPECT_TRUE(FileExists(cached));
  host.WriteVariable("PRODUCTCODE", "{PRODUCT-B}");
  ASSERT_EQ(ReplayNativeUndo(thread, {entries[1]}, true), 1);
  EXPECT_FALSE(FileExists(cached));
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, kAssemblyReferencesKey));
}

TEST(DotNetFrameworkFolders, ADotNet2OnlyMachineHasNoVersion4Folder) {
  pm::Profile profile;
  profile.dotNetVersions = {"2.0"};
  pm::TestMachine machine(profile);
  std::string root, newest, four;
  ASSERT_TRUE(GetDotNetInstallRoot(root));
  GetDotNetFrameworkFolder(3, newest);
  GetDotNetFrameworkFolder(2, four);
  EXPECT_EQ(newest, root + "v2.0.50727\\");
  EXPECT_EQ(four, "");
}

}  // namespace
}  // namespace actions
