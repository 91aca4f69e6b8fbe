#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/engine_context.h"
#include "engine/machine_administration.h"
#include "engine/statement_handlers.h"
#include "engine/system_services.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/process.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;

// Records what the statements hand over.
class RecordingAdministration : public NoMachineAdministration {
 public:
  std::vector<std::string> calls;
  LocalUserRequest user;
  AccessControlRequest access;
  ScheduleTaskRequest task;
  std::string status;
  void CreateLocalGroup(std::string_view server, std::string_view name, std::string_view comment) override {
    calls.push_back("group " + std::string(server) + "|" + std::string(name) + "|" + std::string(comment));
  }
  std::uint32_t CreateLocalUser(const LocalUserRequest& r) override {
    user = r;
    calls.push_back("user");
    throw std::runtime_error("swallowed");
  }
  void CreateShare(std::string_view folder, std::string_view server, std::string_view name,
                   std::string_view remark) override {
    calls.push_back("share " + std::string(folder) + "|" + std::string(server) + "|" + std::string(name) + "|" +
                    std::string(remark));
  }
  void SetAccessControl(const AccessControlRequest& r) override { access = r; }
  std::int64_t BeginRestorePoint(std::string_view description, int type) override {
    calls.push_back("begin " + std::string(description) + " " + std::to_string(type));
    return 42;
  }
  bool EndRestorePoint(std::int64_t sequence, bool cancel) override {
    calls.push_back("end " + std::to_string(sequence) + (cancel ? " cancel" : ""));
    return true;
  }
  std::int64_t RemoveRestorePoint(std::int64_t sequence) override {
    calls.push_back("remove " + std::to_string(sequence));
    return 0;
  }
  std::string RestoreStatusName() override { return status; }
  void ScheduleTask(const ScheduleTaskRequest& r) override { task = r; }
};

class RecordingLog : public EngineLog {
 public:
  std::vector<std::string> lines;
  void WriteLog(std::string_view line) override { lines.emplace_back(line); }
};

class AdministrationStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterAdministrationStatements(registry_);
    auto a = std::make_unique<RecordingAdministration>();
    admin = a.get();
    context.SetAdministration(std::move(a));
    auto l = std::make_unique<RecordingLog>();
    log = l.get();
    context.SetLog(std::move(l));
  }
  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(context, registry_, command, std::move(parameters));
  }
  platform::machine::TestMachine machine;
  EngineContext context;
  StatementRegistry registry_;
  RecordingAdministration* admin = nullptr;
  RecordingLog* log = nullptr;
};

TEST_F(AdministrationStatements, UsersAndGroupsGetTheirParameters) {
  SetScriptVariable("WHO", "svc", "Test");
  Exec("Create Group", {"$WHO$ops", "the $WHO$ group", ""});
  Exec("Create User", {"$WHO$", "Full", "Note", "pw", "TRUE", "-1", "false", "", "administrators,\"Remote Desktop Users\",\"Power Users,x\""});
  EXPECT_EQ(admin->calls, (std::vector<std::string>{"group |svcops|the svc group", "user"}));  // the user's error is swallowed
  EXPECT_EQ(admin->user.name, "svc");
  EXPECT_TRUE(admin->user.cannot_change_password && admin->user.password_never_expires && !admin->user.disabled);
  EXPECT_EQ(admin->user.groups, (std::vector<std::string>{"administrators", "Remote Desktop Users", "Power Users"}));
  Exec("Create User", {"x", "", "", "", "", "", "", "", ""});
  EXPECT_TRUE(admin->user.groups.empty());
}

TEST_F(AdministrationStatements, TheThreeUnguardedStatementsEndTheRunOnAMissingService) {
  context.SetAdministration(std::make_unique<NoMachineAdministration>());
  EXPECT_THROW(Exec("Create Group", {"g", "", ""}), MissingServiceError);
  EXPECT_THROW(Exec("Delete User", {"u", ""}), MissingServiceError);
  EXPECT_NO_THROW(Exec("Create User", {"u", "", "", "", "", "", "", "", ""}));
}

TEST_F(AdministrationStatements, SharesSplitTheirServerAndAccessControlReadsItsFlags) {
  Exec("Create Share", {"C:\\App|\\\\SRV", "App", "the app"});
  Exec("Create Share", {"C:\\App", "App", ""});
  EXPECT_EQ(admin->calls, (std::vector<std::string>{"share C:\\App|\\\\SRV|App|the app", "share C:\\App||App|"}));
  Exec("Set Access Control", {"C:\\App", "TRUE", "FALSE", "FALSE", "false", "", "TRUE", "TRUE", "FALSE", "FALSE",
                              "TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"});
  EXPECT_TRUE(admin->access.everyone && admin->access.grant_read && admin->access.grant_full && admin->access.file);
  EXPECT_TRUE(admin->access.remove_list && !admin->access.change_entries && !admin->access.named_account);
  ASSERT_EQ(log->lines.size(), 1u);  // mode 11 is written to the log
  EXPECT_NE(log->lines[0].find("C:\\App"), std::string::npos);
}

TEST_F(AdministrationStatements, SystemRestoreBeginsEndsAndRemoves) {
  Exec("System Restore", {"TRUE", "", "SEQ", "Installing", "2", "", ""});
  EXPECT_EQ(GetScriptVariable("SEQ"), "42");
  admin->status = "DISABLED";
  Exec("System Restore", {"-1", "", "seq2", "x", "9", "", ""});
  EXPECT_EQ(GetScriptVariable("SEQ2"), "DISABLED");
  Exec("System Restore", {"FALSE", "", "", "", "", "$SEQ$", "TRUE"});
  Exec("System Restore", {"FALSE", "", "", "", "", "4x", "TRUE"});  // not a number: nothing
  EXPECT_EQ(admin->calls, (std::vector<std::string>{"begin Installing 1", "begin x 0", "end 42", "remove 42"}));
}

TEST_F(AdministrationStatements, CheckServiceNamesTheState) {
  Exec("Check Service", {"Schedule", "", "STATE"});
  EXPECT_EQ(GetScriptVariable("STATE"), "STOPPED");
  Exec("Check Service", {"NoSuch", "", "STATE"});
  EXPECT_EQ(GetScriptVariable("STATE"), "NOTINSTALLED");
  Exec("Check Service", {"Schedule", "\\\\ELSEWHERE", "STATE"});
  EXPECT_EQ(GetScriptVariable("STATE"), "NOTINSTALLED");
}

// A program of this machine started from a folder of its own: found by its file name, then ended.
TEST_F(AdministrationStatements, ProcessesOfThisMachineAreFoundAndEnded) {
  fs::create_directories(machine.root() / "drives/C/Tools");
  fs::copy_file("/bin/sleep", machine.root() / "drives/C/Tools/Waiter.exe");
  auto child = platform::machine::Process::start("C:\\Tools\\Waiter.exe", {"30"});
  ASSERT_TRUE(child);
  Exec("Check Process", {"waiter.EXE", "RUNS"});
  EXPECT_EQ(GetScriptVariable("RUNS"), "TRUE");
  Exec("Terminate Process", {"Waiter.exe", "ENDED"});
  EXPECT_EQ(GetScriptVariable("ENDED"), "TRUE");
  EXPECT_EQ(child->wait(5000), platform::machine::kWaitObject0);
  Exec("Check Process", {"Waiter.exe", "RUNS"});
  EXPECT_EQ(GetScriptVariable("RUNS"), "FALSE");
  Exec("Terminate Process", {"Waiter.exe", "AGAIN"});
  EXPECT_EQ(GetScriptVariable("AGAIN"), "TRUE");
  // A process of the host (this test) is not reached.
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  Exec("Terminate Process", {self, ""});
  EXPECT_EQ(GetScriptVariable(""), "");
  // Nor seen: a program of the host that does not work on this machine.
  const fs::path host = machine.root() / "HostWaiter";
  fs::copy_file("/bin/sleep", host);
  FILE* out = ::popen(("env -u QEL_MACHINE_ROOT '" + host.string() + "' 30 >/dev/null 2>&1 & echo $!").c_str(), "r");
  ASSERT_TRUE(out);
  long pid = 0;
  ASSERT_EQ(std::fscanf(out, "%ld", &pid), 1);
  ::pclose(out);
  Exec("Check Process", {"HostWaiter", "HOST"});
  EXPECT_EQ(GetScriptVariable("HOST"), "FALSE");
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  Exec("Check Process", {self, "SELF"});
  EXPECT_EQ(GetScriptVariable("SELF"), "TRUE") << "the setup's own process is one of the machine's";
}

// Opening a process for its end checks the caller's token: a plain user's token opens only the user's own
// programs at its own integrity level; an elevated administrator's debug privilege opens every one.
TEST_F(AdministrationStatements, TerminateProcessEndsOnlyWhatTheCallersTokenMayOpen) {
  fs::create_directories(machine.root() / "drives/C/Tools");
  fs::copy_file("/bin/sleep", machine.root() / "drives/C/Tools/Waiter.exe");
  const pm::ProcessToken system{"S-1-5-18", "NT AUTHORITY", "SYSTEM", true, true, 0x4000,
                                pm::administratorPrivileges()};
  pm::Profile plain;
  plain.elevated = false;
  pm::initializeMachine(plain);
  pm::LaunchOptions asSystem;
  asSystem.token = system;
  auto service = pm::Process::start("C:\\Tools\\Waiter.exe", {"30"}, asSystem);
  ASSERT_TRUE(service);
  Exec("Terminate Process", {"Waiter.exe", "ENDED"});
  EXPECT_EQ(GetScriptVariable("ENDED"), "FALSE");
  EXPECT_EQ(service->wait(300), pm::kWaitTimeout) << "nothing ends";
  pm::LaunchOptions elevatedCopy;
  elevatedCopy.token = pm::profileUserToken(pm::Profile{});  // the same user, elevated (high integrity)
  auto high = pm::Process::start("C:\\Tools\\Waiter.exe", {"30"}, elevatedCopy);
  ASSERT_TRUE(high);
  service->terminate(1);
  Exec("Terminate Process", {"Waiter.exe", "ENDED"});
  EXPECT_EQ(GetScriptVariable("ENDED"), "FALSE");
  EXPECT_EQ(high->wait(300), pm::kWaitTimeout);
  high->terminate(1);
  auto own = pm::Process::start("C:\\Tools\\Waiter.exe", {"30"});
  ASSERT_TRUE(own);
  Exec("Terminate Process", {"Waiter.exe", "ENDED"});
  EXPECT_EQ(GetScriptVariable("ENDED"), "TRUE");
  EXPECT_EQ(own->wait(5000), pm::kWaitObject0);

  pm::initializeMachine(pm::Profile{});
  service = pm::Process::start("C:\\Tools\\Waiter.exe", {"30"}, asSystem);
  ASSERT_TRUE(service);
  Exec("Terminate Process", {"Waiter.exe", "ENDED"});
  EXPECT_EQ(GetScriptVariable("ENDED"), "TRUE");
  EXPECT_EQ(service->wait(5000), pm::kWaitObject0);
}

// The Media Center entry: the application's title and the start-menu entry in the platform's registry view (the
// 32-bit one for a Win32 setup), optional values only when given; deleting takes both keys and is quiet when
// they are gone; an empty identifier touches nothing.
TEST_F(AdministrationStatements, MediaCenterEntriesAreWrittenAndDeleted) {
  namespace pmr = platform::machine;
  const std::string apps = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Media Center\\Extensibility\\";
  const std::string id = "{5D6B2F1C-3E4A-4F7B-9CAD-1E2F3A4B5C61}";
  Exec("Create Media Center", {"C:\\App\\app.exe", "", "C:\\App\\tile.png", id, "My App"});
  auto text = [&](const std::string& key, const char* name) {
    return pmr::readRegistryText(pmr::HKEY_LOCAL_MACHINE, apps + key, name).value_or("(none)");
  };
  EXPECT_EQ(text("Applications\\" + id, "Title"), "My App");
  const std::string entry = "Categories\\Start Menu\\" + id;
  EXPECT_EQ(text(entry, "AppId"), id);
  EXPECT_EQ(text(entry, "Title"), "My App");
  EXPECT_EQ(text(entry, "Run"), "C:\\App\\app.exe");
  EXPECT_EQ(text(entry, "ImageUrl"), "C:\\App\\tile.png");
  EXPECT_EQ(text(entry, "Context"), "(none)") << "an empty context is not written";
  pmr::HKEY key = 0;
  ASSERT_EQ(pmr::RegOpenKeyEx(pmr::HKEY_LOCAL_MACHINE, apps + entry, 0, pmr::kKeyRead, &key), 0);
  std::uint32_t stamp = 0, size = 4;
  pmr::RegType type{};
  EXPECT_EQ(pmr::RegQueryValueEx(key, "TimeStamp", &type, reinterpret_cast<std::uint8_t*>(&stamp), &size), 0);
  pmr::RegCloseKey(key);
  EXPECT_EQ(type, pmr::RegType::Dword);
  EXPECT_EQ(stamp, 141509460u);

  Exec("Create Media Center", {"C:\\App\\other.exe", "x", "", "", "Nameless"});
  EXPECT_EQ(text("Applications", "Title"), "(none)");
  Exec("Delete Media Center", {""});
  Exec("Delete Media Center", {id});
  for (const std::string& gone : {"Applications\\" + id, entry})
    EXPECT_NE(pmr::RegOpenKeyEx(pmr::HKEY_LOCAL_MACHINE, apps + gone, 0, pmr::kKeyRead, &key), 0) << gone;
  EXPECT_EQ(pmr::RegOpenKeyEx(pmr::HKEY_LOCAL_MACHINE, apps + "Applications", 0, pmr::kKeyRead, &key), 0);
  pmr::RegCloseKey(key);
  Exec("Delete Media Center", {id});  // nothing left: nothing happens
}

TEST_F(AdministrationStatements, ScheduleTaskSplitsItsModeParameter) {
  Exec("Schedule Task", {"Backup", "SRV", "FALSE", "FALSE", "TRUE", "Monday and Friday", "2:30 PM", "FALSE",
                         "TRUE", "C:\\b.exe", "C:\\", "-x", "CORP\\svc", "pw"});
  EXPECT_EQ(admin->task.name, "Backup");
  EXPECT_EQ(admin->task.interactive, "TRUE");
  EXPECT_EQ(admin->task.logged_on_only, "");
  EXPECT_EQ(admin->task.time, "2:30 PM");
  Exec("Schedule Task", {"B", "", "", "", "", "", "", "", "|FALSE", "", "", "", "", ""});
  EXPECT_EQ(admin->task.interactive, "");
  EXPECT_EQ(admin->task.logged_on_only, "FALSE");
}

}  // namespace
}  // namespace engine
