// The service control manager of the emulated machine. A service is a key of
// HKLM\SYSTEM\CurrentControlSet\Services as Windows keeps it (Type, Start, ErrorControl, ImagePath, DisplayName,
// DependOnService, DependOnGroup, ObjectName, Description, DeleteFlag); its account's password is in the secret
// store (secret_store.h, kind "services"), never in the registry. A running service is a detached process of its
// ImagePath; the record services/<NAME> of the machine root (mode 0600) holds its pid and the kernel's start
// time, so every process sees the same state and a dead process (or a reused pid) reads as stopped. A program of
// ours reports its state and takes controls over the control socket services/<NAME>.ctl (service_control.h);
// any other program is running while its process lives and is stopped with SIGTERM, then SIGKILL.
//
// Two layers: the Win32-shaped calls (OpenSCManager ... CloseServiceHandle) with handles and the last error, and
// the helpers below them that net.exe, the web server's start and stop, and machine init use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine::services {

inline constexpr uint32_t kErrorDependentServicesRunning = 1051;
inline constexpr uint32_t kErrorInvalidServiceControl = 1052;
inline constexpr uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorInvalidServiceAccount = 1057;
inline constexpr uint32_t kErrorServiceDisabled = 1058;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceCannotAcceptControl = 1061;
inline constexpr uint32_t kErrorServiceNotActive = 1062;
inline constexpr uint32_t kErrorServiceDependencyFail = 1068;
inline constexpr uint32_t kErrorServiceMarkedForDelete = 1072;
inline constexpr uint32_t kErrorServiceExists = 1073;
inline constexpr uint32_t kErrorServiceDependencyDeleted = 1075;
inline constexpr uint32_t kErrorRpcServerUnavailable = 1722;

// Service states (dwCurrentState).
inline constexpr uint32_t kServiceStopped = 1;
inline constexpr uint32_t kServiceStartPending = 2;
inline constexpr uint32_t kServiceStopPending = 3;
inline constexpr uint32_t kServiceRunning = 4;
inline constexpr uint32_t kServiceContinuePending = 5;
inline constexpr uint32_t kServicePausePending = 6;
inline constexpr uint32_t kServicePaused = 7;

// Controls and the controls a service accepts.
inline constexpr uint32_t kControlStop = 1;
inline constexpr uint32_t kControlPause = 2;
inline constexpr uint32_t kControlContinue = 3;
inline constexpr uint32_t kControlInterrogate = 4;
inline constexpr uint32_t kAcceptStop = 1;
inline constexpr uint32_t kAcceptPauseContinue = 2;

// Service types, start types, error control.
inline constexpr uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr uint32_t kServiceWin32ShareProcess = 0x20;
inline constexpr uint32_t kServiceInteractiveProcess = 0x100;
inline constexpr uint32_t kStartBoot = 0, kStartSystem = 1, kStartAuto = 2, kStartDemand = 3, kStartDisabled = 4;
inline constexpr uint32_t kErrorControlIgnore = 0, kErrorControlNormal = 1, kErrorControlSevere = 2;

// Access rights.
inline constexpr uint32_t kScManagerConnect = 0x1;
inline constexpr uint32_t kScManagerCreateService = 0x2;
inline constexpr uint32_t kScManagerEnumerateService = 0x4;
inline constexpr uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr uint32_t kServiceQueryConfig = 0x1;
inline constexpr uint32_t kServiceChangeConfig = 0x2;
inline constexpr uint32_t kServiceQueryStatus = 0x4;
inline constexpr uint32_t kServiceEnumerateDependents = 0x8;
inline constexpr uint32_t kServiceStart = 0x10;
inline constexpr uint32_t kServiceStop = 0x20;
inline constexpr uint32_t kServicePauseContinue = 0x40;
inline constexpr uint32_t kServiceInterrogate = 0x80;
inline constexpr uint32_t kServiceDelete = 0x10000;
inline constexpr uint32_t kReadControl = 0x20000;
inline constexpr uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr uint32_t kNoChange = 0xFFFFFFFF;

struct Service {
  std::string name;         // the key name
  std::string displayName;  // DisplayName, or the name
  std::string imagePath;    // ImagePath, expanded
  std::vector<std::string> dependOn;  // DependOnService, then DependOnGroup entries with a leading '+'
  uint32_t serviceType = kServiceWin32OwnProcess;
  uint32_t startType = kStartDemand;
  uint32_t errorControl = kErrorControlNormal;
  std::string account{};    // ObjectName; LocalSystem when the key names none
  std::string description{};  // Description
  bool markedForDelete = false;
};

struct ServiceStatus {
  uint32_t serviceType = 0;
  uint32_t currentState = 0;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t processId = 0;  // 0 while stopped
};

// ---- Win32-shaped calls; failures set the last error (GetLastError, file_system.h). ----
using SC_HANDLE = uintptr_t;  // 0 is no handle

// `machine` empty, ".", "localhost" or this computer's name (with or without "\\") is this machine; any other
// gives 1722. A user who is not an elevated administrator gets 5 for rights beyond connect and enumerate.
SC_HANDLE OpenSCManager(std::string_view machine, std::string_view database, uint32_t access);
// `dependencies`: names separated by NUL and ended by an empty one (the Windows form), '+' before a group name;
// empty: none. `account` empty: LocalSystem. `password` goes to the secret store. 1073 when the name is taken,
// 1072 when a service of that name is marked for deletion, 123 for a name with '/' or '\', 87 for an empty
// name or binary path, 1057 for a local account (".\\name" or "<computer>\\name") the machine does not have.
SC_HANDLE CreateService(SC_HANDLE manager, std::string_view name, std::string_view displayName, uint32_t access,
                        uint32_t serviceType, uint32_t startType, uint32_t errorControl, std::string_view binaryPath,
                        std::string_view loadOrderGroup, uint32_t* tagId, std::string_view dependencies,
                        std::string_view account, std::string_view password);
SC_HANDLE OpenService(SC_HANDLE manager, std::string_view nameOrDisplayName, uint32_t access);
// Starts the process (its dependencies first); the arguments follow the ImagePath's on its command line.
// 1056 running, 1058 disabled, 1072 marked for deletion, 1068 a dependency failed, 1075 a dependency is missing,
// else the start's error (2 for a missing program).
bool StartService(SC_HANDLE service, const std::vector<std::string>& arguments);
// Stop, pause, continue, interrogate. 1062 not running, 1051 a dependant runs (stop), 1061 the service is in a
// pending state or does not take the control, 1052 a control the service does not accept.
bool ControlService(SC_HANDLE service, uint32_t control, ServiceStatus* status);
bool QueryServiceStatus(SC_HANDLE service, ServiceStatus* status);
bool QueryServiceConfig(SC_HANDLE service, Service* config);
bool ChangeServiceConfig(SC_HANDLE service, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                         std::string_view binaryPath, std::string_view displayName);
// A stopped service is removed at once; a running one is marked (DeleteFlag) and removed once it has stopped.
// 1072 when it is marked already.
bool DeleteService(SC_HANDLE service);
bool CloseServiceHandle(SC_HANDLE handle);

// Failure actions (ChangeServiceConfig2 / QueryServiceConfig2 with SERVICE_CONFIG_FAILURE_ACTIONS): what the
// manager does when the service's process ends without having reported stopped and without a stop being asked.
inline constexpr uint32_t kServiceConfigFailureActions = 2;
inline constexpr uint32_t kScActionNone = 0, kScActionRestart = 1, kScActionReboot = 2, kScActionRunCommand = 3;
struct ScAction {
  uint32_t type = kScActionNone;
  uint32_t delayMs = 0;
  bool operator==(const ScAction&) const = default;
};
struct FailureActions {
  uint32_t resetPeriod = 0;  // seconds without a failure after which the count starts again; 0xFFFFFFFF never
  std::optional<std::string> rebootMessage;  // nullopt: unchanged; empty: removed
  std::optional<std::string> command;        // run for kScActionRunCommand; nullopt: unchanged; empty: removed
  std::optional<std::vector<ScAction>> actions;  // one per failure, the last repeated; nullopt: unchanged
};
// Stored in the service's key as Windows keeps them: FailureActions (REG_BINARY: reset period, three 32-bit
// placeholders where the structure has its pointers, the action count between them, then type and delay per
// action, little-endian), RebootMessage and FailureCommand (REG_SZ). A restart action needs SERVICE_START on the
// handle (5); an unknown action type or level gives 87.
bool ChangeServiceConfig2(SC_HANDLE service, uint32_t infoLevel, const FailureActions& info);
// The service's failure actions (every field set; none stored: no actions).
bool QueryServiceConfig2(SC_HANDLE service, uint32_t infoLevel, FailureActions* info);

// The failure watch: StartService of a service with failure actions also starts the machine's services.exe,
// which calls this with the new process. When that process ends without a stop report (the service's own
// STOPPED, or a stop asked through the manager), the failure is counted (services/<NAME>.failures; the count
// starts again after the reset period) and the action for that count is taken after its delay: a restart, the
// failure command (with "/fail=<count>" when it names %1%), or a restart request of the machine
// (ExitWindowsEx). Returns when the process has ended and the action is done.
void watchForFailure(std::string_view name, int pid, uint64_t startTime);

// ---- Helpers over the store. ----

// Every service of the store, in key order (services marked for deletion that have stopped are removed first).
std::vector<Service> list();
// The service whose key name or display name is `nameOrDisplayName` (letter case ignored).
std::optional<Service> find(std::string_view nameOrDisplayName);
bool running(const Service& service);
// The running service whose process has that id (read from the records, without asking the programs).
std::optional<Service> serviceOfProcess(int pid);
// The state as QueryServiceStatus gives it (kServiceStopped when not running).
ServiceStatus status(const Service& service);
// The state of a service by name, -1 when there is no such service (GetServiceState's answer).
int state(std::string_view nameOrDisplayName);
// The password stored for the service's account, nullopt when none.
std::optional<std::string> accountPassword(std::string_view name);

// Starts the service after the services it depends on (those not running) and waits while it is start pending
// (up to 30 seconds). 0, or a Win32 error as StartService gives it.
uint32_t start(std::string_view nameOrDisplayName, std::vector<std::string>* started = nullptr);
// Stops the running services that depend on it, then the service itself, and waits until its process has ended
// (a program of ours is asked and given 20 seconds; any other gets SIGTERM, then SIGKILL after five). 0,
// kErrorServiceDoesNotExist or kErrorServiceNotActive. `stopped` receives the display names in stopping order.
uint32_t stop(std::string_view nameOrDisplayName, std::vector<std::string>* stopped = nullptr);
// Starts every automatic service that is not running (what a boot does); the display names go to `started`.
void startAutomaticServices(std::vector<std::string>* started = nullptr);

// Writes a service key (used by machine init and tests).
void define(const Service& service);

// The name of a state ("RUNNING", "STOP_PENDING", ...).
std::string_view stateName(uint32_t state);

}  // namespace platform::machine::services
