#include "platform/machine/services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/profile.h"
#include "platform/machine/process.h"
#include "platform/machine/process_access.h"
#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/machine/secret_store.h"
#include "platform/machine/security.h"
#include "platform/machine/test_support.h"

namespace platform::machine::services {
namespace {

namespace fs = std::filesystem;

std::string regText(std::string_view key, std::string_view name) {
  HKEY k = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, kKeyRead, &k) != kErrorSuccess) return "(no key)";
  uint32_t size = 0;
  RegType type{};
  std::string out = "(none)";
  if (RegQueryValueEx(k, name, &type, nullptr, &size) == kErrorSuccess) {
    std::vector<uint8_t> data(size);
    RegQueryValueEx(k, name, &type, data.data(), &size);
    if (type == RegType::Dword)
      out = std::to_string(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    else
      out.assign(data.begin(), data.end());
  }
  RegCloseKey(k);
  return out;
}

// A machine with our test service program and a program that never answers (sleep) on drive C:.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine.root() / "drives/C/Work");
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_test_service",
                  machine.root() / "drives/C/Work/svc.exe");
    fs::copy_file("/bin/sleep", machine.root() / "drives/C/Work/sleep.exe");
    accounts::UserInfo svc;
    svc.name = "svc";
    ASSERT_EQ(accounts::NetUserAdd("", svc), 0u);
    manager = OpenSCManager("", "", kScManagerAllAccess);
    ASSERT_NE(manager, 0u);
  }
  void TearDown() override {
    for (const Service& s : list())
      if (running(s)) stop(s.name);
    CloseServiceHandle(manager);
  }
  SC_HANDLE create(std::string_view name, std::string_view binary, std::string_view dependencies = {},
                   std::string_view account = {}, std::string_view password = {}) {
    return CreateService(manager, name, std::string(name) + " display", kServiceAllAccess, kServiceWin32OwnProcess,
                         kStartDemand, kErrorControlNormal, binary, "", nullptr, dependencies, account, password);
  }
  uint32_t stateOf(SC_HANDLE h) {
    ServiceStatus st;
    EXPECT_TRUE(QueryServiceStatus(h, &st)) << GetLastError();
    return st.currentState;
  }
  // Waits until the state is no longer `from` and gives the new one (`from` after 30 s, which only bounds a hang:
  // a service program starts slowly on a loaded machine).
  uint32_t waitWhile(SC_HANDLE h, uint32_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      uint32_t s = stateOf(h);
      if (s != from) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return from;
  }
  // Polls until `done` holds or 30 s have passed; gives `done` at the end.
  static bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  }
  TestMachine machine;
  SC_HANDLE manager = 0;
};

TEST_F(ServicesTest, CreateServiceWritesTheKeyAsWindowsDoesAndKeepsThePasswordOutOfIt) {
  SC_HANDLE h = create("QelSvc", "\"C:\\Work\\svc.exe\" -x", std::string("Dep1\0+Group\0\0", 13), ".\\svc",
                       "S3cret!");
  ASSERT_NE(h, 0u) << GetLastError();
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\QelSvc";
  EXPECT_EQ(regText(key, "Type"), "16");
  EXPECT_EQ(regText(key, "Start"), "3");
  EXPECT_EQ(regText(key, "ErrorControl"), "1");
  EXPECT_EQ(regText(key, "ImagePath"), std::string("\"C:\\Work\\svc.exe\" -x\0", 21));
  EXPECT_EQ(regText(key, "DependOnService"), std::string("Dep1\0\0", 6));
  EXPECT_EQ(regText(key, "DependOnGroup"), std::string("Group\0\0", 7));
  EXPECT_EQ(regText(key, "ObjectName"), std::string(".\\svc\0", 6));
  EXPECT_EQ(accountPassword("QelSvc"), "S3cret!");
  struct stat st{};
  ASSERT_EQ(::stat((machine.root() / "secrets/services/QELSVC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No value of the key holds the password.
  HKEY k = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, kKeyRead, &k), kErrorSuccess);
  std::string name;
  for (uint32_t i = 0; RegEnumValue(k, i, &name, nullptr, nullptr) == kErrorSuccess; ++i)
    EXPECT_EQ(regText(key, name).find("S3cret"), std::string::npos) << name;
  RegCloseKey(k);
  CloseServiceHandle(h);

  // Refusals: the name taken (key name or display name), a bad name, no program.
  struct Case {
    std::string name, binary;
    uint32_t error;
  } cases[] = {{"qelsvc", "x.exe", kErrorServiceExists},
               {"a\\b", "x.exe", 123},
               {"", "x.exe", 87},
               {"Other", "", 87}};
  EXPECT_EQ(create("Other", "x.exe", {}, ".\\nobody", "pw"), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidServiceAccount);
  for (const auto& c : cases) {
    EXPECT_EQ(create(c.name, c.binary), 0u) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(CreateService(manager, "Other", "QelSvc display", kServiceAllAccess, kServiceWin32OwnProcess,
                          kStartDemand, 1, "x.exe", "", nullptr, "", "", ""),
            0u);
  EXPECT_EQ(GetLastError(), 1078u);
}

TEST(ServicesAccess, AUserWhoIsNotElevatedMayOnlyLook) {
  Profile profile;
  profile.elevated = false;
  TestMachine machine(profile);
  EXPECT_EQ(OpenSCManager("", "", kScManagerAllAccess), 0u);
  EXPECT_EQ(GetLastError(), 5u);
  SC_HANDLE m = OpenSCManager("", "", kScManagerConnect);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(CreateService(m, "X", "X", kServiceAllAccess, 0x10, 3, 1, "x.exe", "", nullptr, "", "", ""), 0u);
  EXPECT_EQ(GetLastError(), 5u);
  CloseServiceHandle(m);
  EXPECT_EQ(OpenSCManager("\\\\OTHER-PC", "", kScManagerConnect), 0u);
  EXPECT_EQ(GetLastError(), kErrorRpcServerUnavailable);
  EXPECT_NE(OpenSCManager("\\\\quillon-pc", "", kScManagerConnect), 0u);
}

TEST_F(ServicesTest, AServiceHoldsStartPendingAndStopPendingAsItReports) {
  SC_HANDLE h = create("Slow", "C:\\Work\\svc.exe --start-pending 1000 --stop-pending 1500 --exit-code 7");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(stateOf(h), kServiceStopped);
  ASSERT_TRUE(StartService(h, {})) << GetLastError();
  EXPECT_EQ(stateOf(h), kServiceStartPending);
  ServiceStatus st;
  EXPECT_FALSE(ControlService(h, kControlStop, &st));  // no control while pending
  EXPECT_EQ(GetLastError(), kErrorServiceCannotAcceptControl);
  EXPECT_FALSE(StartService(h, {}));
  EXPECT_EQ(GetLastError(), kErrorServiceAlreadyRunning);
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  ASSERT_TRUE(QueryServiceStatus(h, &st));
  EXPECT_NE(st.processId, 0u);
  ASSERT_TRUE(ControlService(h, kControlStop, &st)) << GetLastError();
  EXPECT_EQ(st.currentState, kServiceStopPending);
  EXPECT_EQ(stateOf(h), kServiceStopPending);
  EXPECT_EQ(waitWhile(h, kServiceStopPending), kServiceStopped);
  EXPECT_FALSE(ControlService(h, kControlStop, &st));
  EXPECT_EQ(GetLastError(), kErrorServiceNotActive);
  EXPECT_EQ(state("slow"), kServiceStopped);
  EXPECT_EQ(state("NoSuchService"), -1);
  CloseServiceHandle(h);
}

// A program of ours that is slow to take its socket (a loaded machine) is starting, not running, and a stop
// does not end it before it could answer.
TEST_F(ServicesTest, AProgramSlowToTakeItsSocketIsStartPendingUntilItReports) {
  SC_HANDLE h = create("Late", "C:\\Work\\svc.exe --take-after 1500");
  ASSERT_TRUE(StartService(h, {})) << GetLastError();
  EXPECT_EQ(stateOf(h), kServiceStartPending);
  ServiceStatus st;
  EXPECT_FALSE(ControlService(h, kControlStop, &st));
  EXPECT_EQ(GetLastError(), kErrorServiceCannotAcceptControl);
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  ASSERT_TRUE(ControlService(h, kControlStop, &st)) << GetLastError();
  EXPECT_EQ(waitWhile(h, kServiceStopPending), kServiceStopped);
  CloseServiceHandle(h);
}

// A program that reports stopped and is slow to end (a loaded machine): whoever reads stopped finds it no longer
// running, so it can be deleted or started again at once.
TEST_F(ServicesTest, AServiceReadAsStoppedNoLongerRuns) {
  SC_HANDLE h = create("Lingers", "C:\\Work\\svc.exe --linger 1500");
  ASSERT_TRUE(StartService(h, {})) << GetLastError();
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  ServiceStatus st;
  ASSERT_TRUE(ControlService(h, kControlStop, &st)) << GetLastError();
  EXPECT_EQ(waitWhile(h, kServiceStopPending), kServiceStopped);
  EXPECT_FALSE(running(*find("Lingers")));
  ASSERT_TRUE(DeleteService(h));
  EXPECT_FALSE(find("Lingers"));
  CloseServiceHandle(h);
}

TEST_F(ServicesTest, StartArgumentsReachTheProgramAndPauseIsOnlyForThoseThatTakeIt) {
  const fs::path echo = machine.root() / "echo.txt";
  ::setenv("TEST_SERVICE_ECHO", echo.c_str(), 1);
  SC_HANDLE h = create("Pausable", "C:\\Work\\svc.exe --pausable");
  ASSERT_TRUE(StartService(h, {"first arg", "two"}));
  ::unsetenv("TEST_SERVICE_ECHO");
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  std::ifstream in(echo);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "Pausable\nfirst arg\ntwo\n");
  ServiceStatus st;
  ASSERT_TRUE(ControlService(h, kControlPause, &st));
  EXPECT_EQ(waitWhile(h, kServicePausePending), kServicePaused);
  ASSERT_TRUE(ControlService(h, kControlContinue, &st));
  EXPECT_EQ(waitWhile(h, kServiceContinuePending), kServiceRunning);

  SC_HANDLE plain = create("Plain", "C:\\Work\\svc.exe");
  ASSERT_TRUE(StartService(plain, {}));
  EXPECT_EQ(waitWhile(plain, kServiceStartPending), kServiceRunning);
  EXPECT_FALSE(ControlService(plain, kControlPause, &st));
  EXPECT_EQ(GetLastError(), kErrorInvalidServiceControl);
  CloseServiceHandle(h);
  CloseServiceHandle(plain);
}

TEST_F(ServicesTest, DependenciesStartFirstAndADependencyDoesNotStopUnderARunningDependant) {
  SC_HANDLE base = create("Base", "C:\\Work\\svc.exe");
  SC_HANDLE top = create("Top", "C:\\Work\\svc.exe", std::string("Base\0\0", 6));
  SC_HANDLE orphan = create("Orphan", "C:\\Work\\svc.exe", std::string("Missing\0\0", 9));
  ASSERT_TRUE(StartService(top, {})) << GetLastError();
  EXPECT_EQ(waitWhile(base, kServiceStartPending), kServiceRunning);
  ServiceStatus st;
  EXPECT_FALSE(ControlService(base, kControlStop, &st));
  EXPECT_EQ(GetLastError(), kErrorDependentServicesRunning);
  EXPECT_FALSE(StartService(orphan, {}));
  EXPECT_EQ(GetLastError(), kErrorServiceDependencyDeleted);
  // The helper stops the dependant first, then the service, and waits for both.
  std::vector<std::string> stopped;
  EXPECT_EQ(stop("Base", &stopped), 0u);
  EXPECT_EQ(stopped, (std::vector<std::string>{"Top display", "Base display"}));
  EXPECT_EQ(stateOf(top), kServiceStopped);
  EXPECT_EQ(stateOf(base), kServiceStopped);

  ASSERT_TRUE(ChangeServiceConfig(base, kNoChange, kStartDisabled, kNoChange, "", ""));
  EXPECT_FALSE(StartService(top, {}));
  EXPECT_EQ(GetLastError(), kErrorServiceDependencyFail);
  EXPECT_FALSE(StartService(base, {}));
  EXPECT_EQ(GetLastError(), kErrorServiceDisabled);
  for (SC_HANDLE h : {base, top, orphan}) CloseServiceHandle(h);
}

TEST_F(ServicesTest, DeletingARunningServiceMarksItUntilItStops) {
  SC_HANDLE h = create("Doomed", "C:\\Work\\svc.exe", {}, ".\\svc", "pw");
  ASSERT_TRUE(StartService(h, {}));
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  ASSERT_TRUE(DeleteService(h));
  EXPECT_EQ(regText("SYSTEM\\CurrentControlSet\\Services\\Doomed", "DeleteFlag"), "1");
  EXPECT_FALSE(DeleteService(h));
  EXPECT_EQ(GetLastError(), kErrorServiceMarkedForDelete);
  EXPECT_EQ(create("Doomed", "C:\\Work\\svc.exe"), 0u);
  EXPECT_EQ(GetLastError(), kErrorServiceMarkedForDelete);
  EXPECT_EQ(stateOf(h), kServiceRunning);  // it keeps running

  ServiceStatus st;
  ASSERT_TRUE(ControlService(h, kControlStop, &st));
  EXPECT_EQ(waitWhile(h, kServiceStopPending), kServiceStopped);
  CloseServiceHandle(h);
  EXPECT_FALSE(find("Doomed"));
  EXPECT_EQ(regText("SYSTEM\\CurrentControlSet\\Services\\Doomed", "ImagePath"), "(no key)");
  EXPECT_FALSE(accountPassword("Doomed"));
  // The name is free again; a stopped service goes at once.
  h = create("Doomed", "C:\\Work\\svc.exe");
  ASSERT_NE(h, 0u) << GetLastError();
  ASSERT_TRUE(DeleteService(h));
  EXPECT_FALSE(find("Doomed"));
  CloseServiceHandle(h);
}

TEST_F(ServicesTest, AProgramThatDoesNotAnswerRunsWhileItLivesAndIsEndedOnStop) {
  SC_HANDLE h = create("Sleeper", "C:\\Work\\sleep.exe 60");
  ASSERT_TRUE(StartService(h, {}));
  ServiceStatus st;
  // Start pending while it may still take its socket; no control is taken then, not even a stop.
  EXPECT_EQ(stateOf(h), kServiceStartPending);
  EXPECT_FALSE(ControlService(h, kControlStop, &st));
  EXPECT_EQ(GetLastError(), kErrorServiceCannotAcceptControl);
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  ASSERT_TRUE(QueryServiceStatus(h, &st));
  const int pid = static_cast<int>(st.processId);
  const uint64_t started = hostProcessStartTime(pid);
  EXPECT_FALSE(ControlService(h, kControlPause, &st));
  EXPECT_EQ(GetLastError(), kErrorInvalidServiceControl);
  ASSERT_TRUE(ControlService(h, kControlStop, &st));
  EXPECT_EQ(st.currentState, kServiceStopped);
  // Ended, though it may still wait as a zombie for whoever reaps it.
  EXPECT_FALSE(hostProcessLives(pid, started));
  CloseServiceHandle(h);
}

TEST_F(ServicesTest, ARecordWhosePidWasReusedReadsAsStopped) {
  SC_HANDLE h = create("Reused", "C:\\Work\\svc.exe");
  // A record naming a live process (this one) with another start time: the service's process has ended.
  fs::create_directories(machine.root() / "services");
  std::ofstream(machine.root() / "services/REUSED")
      << ::getpid() << " " << hostProcessStartTime(::getpid()) + 1 << " 0\n";
  EXPECT_EQ(stateOf(h), kServiceStopped);
  ASSERT_TRUE(StartService(h, {})) << GetLastError();
  EXPECT_EQ(waitWhile(h, kServiceStartPending), kServiceRunning);
  CloseServiceHandle(h);
}

TEST_F(ServicesTest, HandlesAreCheckedForTheirRights) {
  SC_HANDLE created = create("Rights", "C:\\Work\\svc.exe");
  CloseServiceHandle(created);
  SC_HANDLE h = OpenService(manager, "Rights", kServiceQueryStatus);
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(StartService(h, {}));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_FALSE(DeleteService(h));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(CloseServiceHandle(h));
  EXPECT_FALSE(CloseServiceHandle(h));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(QueryServiceStatus(h, nullptr));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_EQ(OpenService(manager, "Rights display", kServiceQueryStatus), 0u);  // key names only
  EXPECT_EQ(GetLastError(), kErrorServiceDoesNotExist);
}

// A service whose process ends by itself is a failure: the first one restarts it, the second takes no action; a
// service stopped through the manager is not restarted.
TEST_F(ServicesTest, FailureActionsRestartAServiceThatDiedButNotOneThatWasStopped) {
  installStandInPrograms(machineProfile(), QEL_BIN_DIR);
  define({"Flaky", "Flaky Service", "C:\\Work\\svc.exe --crash-after 300", {}});
  SC_HANDLE flaky = OpenService(manager, "Flaky", kServiceAllAccess);
  ASSERT_NE(flaky, 0u);
  FailureActions info;
  ASSERT_TRUE(QueryServiceConfig2(flaky, kServiceConfigFailureActions, &info));
  EXPECT_TRUE(info.actions->empty());
  FailureActions wanted;
  wanted.resetPeriod = 86400;
  wanted.actions = std::vector<ScAction>{{kScActionRestart, 200}, {kScActionNone, 0}};
  wanted.command = "C:\\Work\\report.exe";
  ASSERT_TRUE(ChangeServiceConfig2(flaky, kServiceConfigFailureActions, wanted));
  ASSERT_TRUE(QueryServiceConfig2(flaky, kServiceConfigFailureActions, &info));
  EXPECT_EQ(info.resetPeriod, 86400u);
  EXPECT_EQ(*info.actions, *wanted.actions);
  EXPECT_EQ(*info.command, "C:\\Work\\report.exe");
  EXPECT_EQ(regText("SYSTEM\\CurrentControlSet\\Services\\Flaky", "FailureCommand"), std::string("C:\\Work\\report.exe") + '\0');
  // The layout Windows keeps: reset period, the three placeholders around the count, then type and delay.
  const std::string raw = regText("SYSTEM\\CurrentControlSet\\Services\\Flaky", "FailureActions");
  ASSERT_EQ(raw.size(), 20u + 2 * 8);
  EXPECT_EQ(static_cast<uint8_t>(raw[12]), 2);
  EXPECT_EQ(static_cast<uint8_t>(raw[20]), kScActionRestart);
  EXPECT_EQ(static_cast<uint8_t>(raw[24]), 200);

  ASSERT_TRUE(StartService(flaky, {}));
  const uint32_t first = status(*find("Flaky")).processId;
  ASSERT_NE(first, 0u);
  uint32_t second = 0;
  waitUntil([&] {
    second = status(*find("Flaky")).processId;
    return second != 0 && second != first;
  });
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);  // restarted after the first failure
  auto failures = [&] {
    std::ifstream in(machine.root() / "services" / "FLAKY.failures");
    int count = 0;
    in >> count;
    return count;
  };
  // The second failure's action is none: once it is counted the service stays stopped (the first action's
  // restart would have come 200 ms after it).
  EXPECT_TRUE(waitUntil([&] { return failures() == 2 && !running(*find("Flaky")); })) << failures();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(running(*find("Flaky")));
  EXPECT_EQ(failures(), 2);

  // A stop asked through the manager is no failure.
  define({"Steady", "Steady Service", "C:\\Work\\sleep.exe 30", {}});
  SC_HANDLE steady = OpenService(manager, "Steady", kServiceAllAccess);
  FailureActions restart;
  restart.actions = std::vector<ScAction>{{kScActionRestart, 0}};
  ASSERT_TRUE(ChangeServiceConfig2(steady, kServiceConfigFailureActions, restart));
  ASSERT_TRUE(StartService(steady, {}));
  ASSERT_EQ(stop("Steady"), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(running(*find("Steady")));

  // Refusals: another level, an unknown action, a restart action through a handle that may not start it.
  EXPECT_FALSE(ChangeServiceConfig2(steady, 3, restart));
  EXPECT_EQ(GetLastError(), 87u);
  FailureActions bad;
  bad.actions = std::vector<ScAction>{{7, 0}};
  EXPECT_FALSE(ChangeServiceConfig2(steady, kServiceConfigFailureActions, bad));
  EXPECT_EQ(GetLastError(), 87u);
  SC_HANDLE configOnly = OpenService(manager, "Steady", kServiceChangeConfig | kServiceQueryConfig);
  EXPECT_FALSE(ChangeServiceConfig2(configOnly, kServiceConfigFailureActions, restart));
  EXPECT_EQ(GetLastError(), 5u);
  for (SC_HANDLE h : {flaky, steady, configOnly}) CloseServiceHandle(h);
}

TEST_F(ServicesTest, TheRunCommandActionRunsTheFailureCommandWithTheCount) {
  installStandInPrograms(machineProfile(), QEL_BIN_DIR);
  fs::copy_file("/bin/sh", machine.root() / "drives/C/Work/sh.exe");
  const fs::path marker = machine.root() / "drives/C/Work/failed.txt";
  define({"Crashy", "Crashy Service", "C:\\Work\\svc.exe --crash-after 100", {}});
  SC_HANDLE crashy = OpenService(manager, "Crashy", kServiceAllAccess);
  FailureActions run;
  run.actions = std::vector<ScAction>{{kScActionRunCommand, 0}};
  run.command = "C:\\Work\\sh.exe -c \"echo failure %1% >> " + marker.string() + "\"";
  ASSERT_TRUE(ChangeServiceConfig2(crashy, kServiceConfigFailureActions, run));
  ASSERT_TRUE(StartService(crashy, {}));
  std::string line;
  waitUntil([&] {
    std::ifstream in(marker);
    std::getline(in, line);
    return !line.empty();
  });
  EXPECT_EQ(line, "failure 1");
  EXPECT_FALSE(running(*find("Crashy")));  // no restart among its actions
  CloseServiceHandle(crashy);
}

}  // namespace
}  // namespace platform::machine::services

namespace platform::machine::services {
namespace {

// A service's list decides what opening it may do: each right (query, start, stop, change, delete) only when the
// list grants it to the caller's token; the machine's boot starts it all the same.
TEST_F(ServicesTest, OpeningAServiceAsksItsAccessList) {
  define({"Steady", "Steady Service", "C:\\Work\\sleep.exe 30", {}});
  security::SecurityDescriptor sd = security::defaultDescriptor();
  sd.daclPresent = true;
  ASSERT_EQ(security::SetSecurity(security::ObjectKind::Service, "Steady", sd), 0u);
  EXPECT_EQ(OpenService(manager, "Steady", kServiceQueryStatus), 0u);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(start("Steady"), 5u);
  EXPECT_EQ(state("Steady"), kServiceStopped) << "the machine's own look at the store is not an open";

  // Everyone may query and start it; stopping, changing and deleting stay refused.
  sd.dacl = {{true, 0, kServiceQueryStatus | kServiceQueryConfig | kServiceStart, "S-1-1-0"}};
  ASSERT_EQ(security::SetSecurity(security::ObjectKind::Service, "Steady", sd), 0u);
  SC_HANDLE h = OpenService(manager, "Steady", kServiceQueryStatus | kServiceStart);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(StartService(h, {}));
  CloseServiceHandle(h);
  for (uint32_t refused : {kServiceStop, kServiceChangeConfig, kServiceDelete, kServiceAllAccess}) {
    EXPECT_EQ(OpenService(manager, "Steady", refused), 0u) << refused;
    EXPECT_EQ(GetLastError(), 5u) << refused;
  }
  EXPECT_EQ(stop("Steady"), 5u);
  EXPECT_TRUE(running(*find("Steady")));
  // A shutdown stops it and a boot starts it, as the machine does both.
  sd.dacl.clear();
  ASSERT_EQ(security::SetSecurity(security::ObjectKind::Service, "Steady", sd), 0u);
  Service automatic{"Steady", "Steady Service", "C:\\Work\\sleep.exe 30", {}};
  automatic.startType = kStartAuto;
  define(automatic);
  const int before = static_cast<int>(status(*find("Steady")).processId);
  restartMachine();
  ASSERT_TRUE(running(*find("Steady")));
  EXPECT_NE(static_cast<int>(status(*find("Steady")).processId), before);
}

// A service's process holds its account's token: opening it needs the debug privilege of an elevated
// administrator, whatever the user who started it.
TEST_F(ServicesTest, AServicesProcessHoldsItsAccountsToken) {
  define({"Steady", "Steady Service", "C:\\Work\\sleep.exe 30", {}});
  Service asSvc{"AsSvc", "As Svc", "C:\\Work\\sleep.exe 30", {}};
  asSvc.account = ".\\svc";
  define(asSvc);
  ASSERT_EQ(start("Steady"), 0u);
  ASSERT_EQ(start("AsSvc"), 0u);
  const int system = static_cast<int>(status(*find("Steady")).processId);
  const int svc = static_cast<int>(status(*find("AsSvc")).processId);
  ASSERT_NE(system, 0);
  ASSERT_EQ(serviceOfProcess(svc)->name, "AsSvc");
  std::string svcSid;
  ASSERT_TRUE(accounts::LookupAccountName("", "svc", &svcSid, nullptr, nullptr));
  EXPECT_EQ(processTokenOf(system)->userSid, "S-1-5-18");
  EXPECT_EQ(processTokenOf(svc)->userSid, svcSid);
  Profile plain;
  plain.elevated = false;
  const ProcessToken user = profileUserToken(plain), admin = profileUserToken(Profile{});
  EXPECT_FALSE(OpenProcessAllowed(system, user));
  EXPECT_TRUE(OpenProcessAllowed(system, admin));
  // A program the user started: the user's own at the token's level.
  auto own = Process::start("C:\\Work\\sleep.exe", {"30"});
  ASSERT_TRUE(own);
  EXPECT_EQ(processTokenOf(own->pid())->userSid, machineProfile().userSid);
  EXPECT_TRUE(OpenProcessAllowed(own->pid(), admin));
  EXPECT_FALSE(OpenProcessAllowed(own->pid(), user)) << "the elevated program is above a medium token";
  own->terminate(1);
  EXPECT_FALSE(processTokenOf(own->pid()));
}

}  // namespace
}  // namespace platform::machine::services
