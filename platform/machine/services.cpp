#include "platform/machine/services.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/restart.h"
#include "platform/machine/root_file.h"
#include "platform/machine/secret_store.h"
#include "platform/machine/security.h"
#include "platform/machine/service_control.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace platform::machine::services {

namespace {

constexpr std::string_view kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kSecretKind = "services";
// How long a program has to take its control socket before it counts as one that does not answer; until then
// it is start pending, as a Windows service is until it connects to the service manager.
constexpr int64_t kTakeSocketGraceMs = 3000;
// How long a program that took its socket may take to answer one request.
constexpr int kAnswerTimeoutMs = 3000;

using Clock = std::chrono::steady_clock;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

std::string keyOf(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

std::optional<std::vector<uint8_t>> value(HKEY key, std::string_view name, RegType* type) {
  uint32_t size = 0;
  if (RegQueryValueEx(key, name, type, nullptr, &size) != kErrorSuccess) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (RegQueryValueEx(key, name, type, data.data(), &size) != kErrorSuccess) return std::nullopt;
  data.resize(size);
  return data;
}

std::string text(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::optional<uint32_t> dword(HKEY key, std::string_view name) {
  RegType type{};
  auto data = value(key, name, &type);
  if (!data || data->size() != 4) return std::nullopt;
  return static_cast<uint32_t>((*data)[0]) | static_cast<uint32_t>((*data)[1]) << 8 |
         static_cast<uint32_t>((*data)[2]) << 16 | static_cast<uint32_t>((*data)[3]) << 24;
}

std::vector<std::string> multi(const std::vector<uint8_t>& data) {
  std::vector<std::string> out;
  std::string all(data.begin(), data.end());
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void setDword(HKEY key, const char* name, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  RegSetValueEx(key, name, RegType::Dword, b, 4);
}

long setText(HKEY key, const char* name, std::string_view v, RegType type) {
  std::string data(v);
  return RegSetValueEx(key, name, type, reinterpret_cast<const uint8_t*>(data.c_str()),
                       static_cast<uint32_t>(data.size() + 1));
}

void setMulti(HKEY key, const char* name, const std::vector<std::string>& items) {
  if (items.empty()) {
    RegDeleteValue(key, name);
    return;
  }
  std::string data;
  for (const auto& i : items) data += i + '\0';
  data += '\0';
  RegSetValueEx(key, name, RegType::MultiSz, reinterpret_cast<const uint8_t*>(data.data()),
                static_cast<uint32_t>(data.size()));
}

std::optional<Service> read(const std::string& name) {
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyOf(name), 0, kKeyRead, &key) != kErrorSuccess) return std::nullopt;
  Service s;
  s.name = name;
  RegType type{};
  auto image = value(key, "ImagePath", &type);
  if (image) s.imagePath = ExpandEnvironmentStrings(text(*image));
  if (auto display = value(key, "DisplayName", &type)) s.displayName = text(*display);
  if (auto depends = value(key, "DependOnService", &type)) s.dependOn = multi(*depends);
  if (auto groups = value(key, "DependOnGroup", &type))
    for (auto& g : multi(*groups)) s.dependOn.push_back("+" + g);
  if (auto v = dword(key, "Type")) s.serviceType = *v;
  if (auto v = dword(key, "Start")) s.startType = *v;
  if (auto v = dword(key, "ErrorControl")) s.errorControl = *v;
  if (auto v = dword(key, "DeleteFlag")) s.markedForDelete = *v != 0;
  if (auto account = value(key, "ObjectName", &type)) s.account = text(*account);
  if (auto description = value(key, "Description", &type)) s.description = text(*description);
  RegCloseKey(key);
  if (!image) return std::nullopt;
  if (s.displayName.empty()) s.displayName = name;
  if (s.account.empty()) s.account = "LocalSystem";
  return s;
}

std::filesystem::path folder() { return machineRoot() / "services"; }
std::filesystem::path recordOf(std::string_view name) { return folder() / upper(name); }
std::filesystem::path failuresOf(std::string_view name) { return folder() / (upper(name) + ".failures"); }
std::filesystem::path stopReportOf(std::string_view name) { return control_socket::stopReportPathOf(name); }
// Where a service process's output goes: the service outlives the program that started it, so it keeps
// nothing of that program's terminal.
std::filesystem::path logOf(std::string_view name) { return folder() / (upper(name) + ".log"); }

// Start, stop and delete of one machine are serialised across processes by a lock on services/.lock.
class StoreLock {
 public:
  StoreLock() {
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    fd_ = openFileInRoot(machineRoot(), folder() / ".lock", O_RDWR | O_CREAT, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// The record of a running service: "<pid> <kernel start time> <wall-clock start, ms>".
struct Record {
  int pid = 0;
  uint64_t startTime = 0;
  int64_t startedMs = 0;
};

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool writeRecord(std::string_view name, const Record& r) {
  const std::string line =
      std::to_string(r.pid) + " " + std::to_string(r.startTime) + " " + std::to_string(r.startedMs) + "\n";
  return control_socket::writeRuntimeFile(recordOf(name), line) == 0;
}

bool alive(const Record& r) { return hostProcessLives(r.pid, r.startTime); }

std::optional<Record> readRecord(std::string_view name) {
  std::ifstream in(recordOf(name));
  Record r;
  if (!(in >> r.pid >> r.startTime) || r.pid <= 0) return std::nullopt;
  in >> r.startedMs;
  if (!alive(r)) return std::nullopt;  // ended (or the id was reused)
  return r;
}

void removeRuntimeFiles(std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(recordOf(name), ec);
  std::filesystem::remove(control_socket::pathOf(name), ec);
  std::filesystem::remove(control_socket::takenPathOf(name), ec);
}

// The exit code the service's last process reported with its stop (services/<NAME>.stopped), 0 without one.
uint32_t reportedExitCode(std::string_view name) {
  std::ifstream in(stopReportOf(name));
  std::string word;
  uint32_t code = 0;
  if (in >> word && word == "stopped" && in >> code) return code;
  return 0;
}

// A stop asked through the manager (the failure watch then sees no failure).
void markStopAsked(std::string_view name) {
  std::error_code ec;
  std::filesystem::create_directories(folder(), ec);
  control_socket::writeRuntimeFile(stopReportOf(name), "asked\n");
}

// Removes a service marked for deletion once it no longer runs. True when it was removed.
bool finishDeletion(const Service& s) {
  if (!s.markedForDelete || readRecord(s.name)) return false;
  HKEY services = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, kKeyAllAccess, &services) == kErrorSuccess) {
    RegDeleteTree(services, s.name);
    RegDeleteKeyEx(services, s.name, 0);
    RegCloseKey(services);
  }
  removeSecret(kSecretKind, upper(s.name));
  removeRuntimeFiles(s.name);
  return true;
}

struct Answer {
  uint32_t state = kServiceRunning;
  uint32_t accepted = kAcceptStop;
  uint32_t exitCode = 0;
  uint32_t error = 0;  // a refused control
};

std::optional<Answer> parseAnswer(const std::string& line) {
  std::istringstream in(line);
  Answer a;
  std::string first;
  in >> first;
  if (first == "ERROR") {
    if (!(in >> a.error)) return std::nullopt;
    return a;
  }
  try {
    a.state = static_cast<uint32_t>(std::stoul(first));
  } catch (...) {
    return std::nullopt;
  }
  in >> a.accepted >> a.exitCode;
  return a;
}

// Waits up to `limit` for the process of the record to end, reaping it should it be a child of this process.
// True once it has ended.
bool awaitEnd(const Record& record, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (alive(record)) {
    ::waitpid(record.pid, nullptr, WNOHANG);
    if (Clock::now() >= deadline) return !alive(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How far a service's program is with its control socket.
enum class Contact { Starting, Answers, Silent };

Contact contactOf(std::string_view name, const Record& record) {
  std::error_code ec;
  if (std::filesystem::exists(control_socket::takenPathOf(name), ec)) return Contact::Answers;
  return nowMs() - record.startedMs < kTakeSocketGraceMs ? Contact::Starting : Contact::Silent;
}

// Asks the service's program; nullopt when it has not taken its socket or did not answer.
std::optional<Answer> askProgram(std::string_view name, const Record& record, std::string_view request) {
  if (contactOf(name, record) != Contact::Answers) return std::nullopt;
  if (auto line = control_socket::ask(name, request, kAnswerTimeoutMs)) return parseAnswer(*line);
  return std::nullopt;
}

ServiceStatus statusOf(const Service& s) {
  ServiceStatus st;
  st.serviceType = s.serviceType;
  auto record = readRecord(s.name);
  if (!record) {
    st.currentState = kServiceStopped;
    return st;
  }
  st.processId = static_cast<uint32_t>(record->pid);
  const Contact contact = contactOf(s.name, *record);
  if (contact == Contact::Starting) {
    st.currentState = kServiceStartPending;
    return st;
  }
  st.currentState = kServiceRunning;
  st.controlsAccepted = kAcceptStop;
  if (contact == Contact::Answers) {
    if (auto answer = askProgram(s.name, *record, "QUERY")) {
      st.currentState = answer->state;
      st.controlsAccepted = answer->accepted;
      st.win32ExitCode = answer->exitCode;
      // A program that reports stopped ends right after: nobody who reads stopped should still find it running
      // (and the service not yet deletable or startable again).
      if (st.currentState == kServiceStopped) awaitEnd(*record, std::chrono::seconds(10));
    } else {
      // A program that stopped answering may be ending: give its process a moment to be gone.
      for (int i = 0; i < 10 && alive(*record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!alive(*record)) st.currentState = kServiceStopped;
    }
  }
  if (st.currentState == kServiceStopped) st.processId = 0;
  return st;
}

// Ends a process that does not answer on its socket: SIGTERM, then SIGKILL after `graceMs`.
void endProcess(const Record& record, int graceMs) {
  ::kill(record.pid, SIGTERM);
  if (awaitEnd(record, std::chrono::milliseconds(graceMs))) return;
  ::kill(record.pid, SIGKILL);
  awaitEnd(record, std::chrono::seconds(2));
}

bool dependsOn(const Service& other, const Service& s) {
  return std::any_of(other.dependOn.begin(), other.dependOn.end(),
                     [&](const std::string& d) { return sameName(d, s.name); });
}

std::vector<Service> rawList() {
  std::vector<Service> out;
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, kKeyRead, &key) != kErrorSuccess) return out;
  std::string name;
  for (uint32_t i = 0; RegEnumKeyEx(key, i, &name) == kErrorSuccess; ++i)
    if (auto s = read(name)) out.push_back(std::move(*s));
  RegCloseKey(key);
  return out;
}

std::optional<Service> byKeyName(std::string_view name) {
  auto s = read(std::string(name));
  if (s && finishDeletion(*s)) return std::nullopt;
  return s;
}

// Starts one service whose dependencies run already, under the store lock.
// ---- Failure actions. ----

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const std::vector<uint8_t>& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return v;
}

FailureActions readFailureActions(const std::string& name) {
  FailureActions info;
  info.actions.emplace();
  info.rebootMessage.emplace();
  info.command.emplace();
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyOf(name), 0, kKeyRead, &key) != kErrorSuccess) return info;
  RegType type{};
  if (auto data = value(key, "FailureActions", &type); data && type == RegType::Binary && data->size() >= 20) {
    info.resetPeriod = getU32(*data, 0);
    const uint32_t count = getU32(*data, 12);
    for (uint32_t i = 0; i < count && 20 + 8 * (i + 1) <= data->size(); ++i)
      info.actions->push_back({getU32(*data, 20 + 8 * i), getU32(*data, 24 + 8 * i)});
  }
  if (auto data = value(key, "RebootMessage", &type); data && type == RegType::Sz) *info.rebootMessage = text(*data);
  if (auto data = value(key, "FailureCommand", &type); data && type == RegType::Sz) *info.command = text(*data);
  RegCloseKey(key);
  return info;
}

// Starts the machine's services.exe to watch a new service process when the service has failure actions.
void startFailureWatch(const std::string& name, const Record& record) {
  if (readFailureActions(name).actions->empty()) return;
  void* redirection = nullptr;
  const bool switched = Wow64DisableWow64FsRedirection(&redirection);
  LaunchOptions options;
  options.detachedLog = logOf(name);
  auto watcher = Process::start(currentProfile().windowsFolder + "\\System32\\services.exe",
                                {"--watch", name, std::to_string(record.pid), std::to_string(record.startTime)},
                                options);
  if (switched) Wow64RevertWow64FsRedirection(redirection);
}

uint32_t spawn(const Service& s, const std::vector<std::string>& arguments) {
  if (readRecord(s.name)) return kErrorServiceAlreadyRunning;
  std::string commandLine = s.imagePath;
  for (const auto& a : arguments)
    if (!a.empty()) commandLine += " " + quoteArgument(a);
  std::error_code stale;
  std::filesystem::remove(stopReportOf(s.name), stale);
  std::filesystem::remove(control_socket::takenPathOf(s.name), stale);
  const int listenFd = control_socket::listen(s.name);
  LaunchOptions options;
  options.workingDirectory = currentProfile().windowsFolder + "\\System32";
  std::error_code made;
  std::filesystem::create_directories(folder(), made);
  options.detachedLog = logOf(s.name);
  if (listenFd >= 0) {
    options.inheritDescriptors.push_back(listenFd);
    options.addEnvironment.push_back(std::string(kControlFdVariable) + "=" + std::to_string(listenFd));
    options.addEnvironment.push_back(std::string(kServiceNameVariable) + "=" + s.name);
  }
  // The service manager is a native program: the image path is never redirected to the 32-bit system folder.
  void* redirection = nullptr;
  const bool switched = Wow64DisableWow64FsRedirection(&redirection);
  auto process = Process::startCommandLine(commandLine, options);
  const uint32_t startError = GetLastError();
  if (switched) Wow64RevertWow64FsRedirection(redirection);
  SetLastError(startError);
  if (listenFd >= 0) ::close(listenFd);
  if (!process) {
    const uint32_t e = GetLastError();
    removeRuntimeFiles(s.name);
    return e ? e : kErrorFileNotFound;
  }
  Record record;
  record.pid = process->pid();
  record.startedMs = nowMs();
  // The start time is read once the child exists; a second try covers a child not yet visible in /proc.
  record.startTime = hostProcessStartTime(record.pid);
  for (int i = 0; record.startTime == 0 && i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    record.startTime = hostProcessStartTime(record.pid);
  }
  std::error_code ec;
  std::filesystem::create_directories(folder(), ec);
  if (!writeRecord(s.name, record)) {
    process->terminate(1);
    return kErrorAccessDenied;
  }
  startFailureWatch(s.name, record);
  return 0;
}

uint32_t startWithDependencies(const Service& s, const std::vector<std::string>& arguments,
                               std::vector<std::string>* started, int depth) {
  if (s.markedForDelete) return kErrorServiceMarkedForDelete;
  if (s.startType == kStartDisabled) return kErrorServiceDisabled;
  if (readRecord(s.name)) return kErrorServiceAlreadyRunning;
  if (depth > 32) return kErrorServiceDependencyFail;
  for (const std::string& dependency : s.dependOn) {
    if (dependency.starts_with("+")) continue;  // load-order groups: every group is up on this machine
    auto d = byKeyName(dependency);
    if (!d || d->markedForDelete) return kErrorServiceDependencyDeleted;
    if (readRecord(d->name)) continue;
    if (startWithDependencies(*d, {}, started, depth + 1) != 0) return kErrorServiceDependencyFail;
  }
  if (uint32_t e = spawn(s, arguments)) return e;
  if (started) started->push_back(s.displayName);
  return 0;
}

// ---- Handles. ----

struct HandleEntry {
  bool manager = false;
  std::string name;  // the service's key name
  uint32_t access = 0;
};

std::mutex& handleMutex() {
  static std::mutex m;
  return m;
}
std::map<SC_HANDLE, HandleEntry>& handles() {
  static std::map<SC_HANDLE, HandleEntry> table;
  return table;
}
SC_HANDLE nextHandle = 0x5C000;

SC_HANDLE newHandle(HandleEntry entry) {
  std::lock_guard lock(handleMutex());
  nextHandle += 4;
  handles()[nextHandle] = std::move(entry);
  return nextHandle;
}

std::optional<HandleEntry> entryOf(SC_HANDLE handle, bool manager) {
  std::lock_guard lock(handleMutex());
  auto it = handles().find(handle);
  if (it == handles().end() || it->second.manager != manager) return std::nullopt;
  return it->second;
}

// The rights a user who is not an elevated administrator holds.
constexpr uint32_t kUserManagerRights = kScManagerConnect | kScManagerEnumerateService | kReadControl | 0x10;
constexpr uint32_t kUserServiceRights =
    kServiceQueryConfig | kServiceQueryStatus | kServiceEnumerateDependents | kServiceInterrogate | kReadControl;

uint32_t expandGeneric(uint32_t access, uint32_t all, uint32_t read) {
  if (access & 0x10000000) access |= all;   // GENERIC_ALL
  if (access & 0x80000000) access |= read;  // GENERIC_READ
  return access & ~0xF0000000u;
}

bool fail(uint32_t error) {
  SetLastError(error);
  return false;
}

// The service of a handle with the rights `needed`, or nullopt with the last error set.
std::optional<Service> serviceOf(SC_HANDLE handle, uint32_t needed) {
  auto entry = entryOf(handle, false);
  if (!entry) return fail(kErrorInvalidHandle), std::nullopt;
  if ((entry->access & needed) != needed) return fail(kErrorAccessDenied), std::nullopt;
  auto s = read(entry->name);
  if (!s) return fail(kErrorServiceDoesNotExist), std::nullopt;
  return s;
}

bool localMachine(std::string_view machine) {
  std::string m(machine);
  if (m.starts_with("\\\\")) m = m.substr(2);
  const Profile profile = currentProfile();
  return m.empty() || m == "." || platform::text::SameText(m, "localhost") || m == "127.0.0.1" ||
         platform::text::SameText(m, profile.computerName);
}

}  // namespace

namespace {

// A service with an access list of its own is opened only with the rights it grants the caller's token; the
// machine itself (its boot and shutdown) is not asked.
bool openAllowed(std::string_view name, uint32_t access) {
  return store::inSystemAccess() || security::serviceAccessAllowed(name, access);
}

}  // namespace

// ---- Win32-shaped calls. ----

SC_HANDLE OpenSCManager(std::string_view machine, std::string_view database, uint32_t access) {
  if (!localMachine(machine)) return fail(kErrorRpcServerUnavailable), 0;
  if (!database.empty() && !platform::text::SameText(database, "ServicesActive"))
    return fail(1065), 0;  // ERROR_DATABASE_DOES_NOT_EXIST
  access = expandGeneric(access, kScManagerAllAccess, kScManagerConnect | kScManagerEnumerateService);
  if ((access & ~kUserManagerRights) && !isElevatedAdmin(currentProfile())) return fail(kErrorAccessDenied), 0;
  SetLastError(0);
  return newHandle({true, "", access | kScManagerConnect});
}

SC_HANDLE CreateService(SC_HANDLE manager, std::string_view name, std::string_view displayName, uint32_t access,
                        uint32_t serviceType, uint32_t startType, uint32_t errorControl, std::string_view binaryPath,
                        std::string_view /*loadOrderGroup*/, uint32_t* tagId, std::string_view dependencies,
                        std::string_view account, std::string_view password) {
  auto entry = entryOf(manager, true);
  if (!entry) return fail(kErrorInvalidHandle), 0;
  if (!(entry->access & kScManagerCreateService)) return fail(kErrorAccessDenied), 0;
  if (name.empty() || binaryPath.empty() || name.size() > 256 || startType > kStartDisabled ||
      errorControl > 3)
    return fail(kErrorInvalidParameter), 0;
  if (name.find_first_of("/\\") != std::string_view::npos) return fail(kErrorInvalidName), 0;
  if (auto slash = account.find('\\'); slash != std::string_view::npos) {
    const std::string_view domain = account.substr(0, slash);
    if ((domain == "." || platform::text::SameText(domain, currentProfile().computerName)) &&
        !accounts::LookupAccountName("", account.substr(slash + 1), nullptr, nullptr, nullptr))
      return fail(kErrorInvalidServiceAccount), 0;
  }
  StoreLock lock;
  for (const Service& other : rawList()) {
    if (sameName(other.name, name)) {
      if (other.markedForDelete && !finishDeletion(other)) return fail(kErrorServiceMarkedForDelete), 0;
      if (!other.markedForDelete) return fail(kErrorServiceExists), 0;
    } else if (!displayName.empty() && sameName(other.displayName, displayName)) {
      return fail(1078), 0;  // ERROR_DUPLICATE_SERVICE_NAME
    }
  }
  std::vector<std::string> onServices, onGroups;
  for (const std::string& d : multi(std::vector<uint8_t>(dependencies.begin(), dependencies.end()))) {
    if (d.starts_with("+"))
      onGroups.push_back(d.substr(1));
    else
      onServices.push_back(d);
  }
  HKEY key = 0;
  if (long e = RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyOf(name), 0, kKeyAllAccess, &key, nullptr); e != kErrorSuccess)
    return fail(static_cast<uint32_t>(e)), 0;
  setDword(key, "Type", serviceType);
  setDword(key, "Start", startType);
  setDword(key, "ErrorControl", errorControl);
  setText(key, "ImagePath", binaryPath, RegType::ExpandSz);
  setText(key, "DisplayName", displayName.empty() ? name : displayName, RegType::Sz);
  setMulti(key, "DependOnService", onServices);
  setMulti(key, "DependOnGroup", onGroups);
  setText(key, "ObjectName", account.empty() ? std::string_view("LocalSystem") : account, RegType::Sz);
  RegCloseKey(key);
  if (password.empty()) {
    removeSecret(kSecretKind, upper(name));
  } else if (uint32_t e = storeSecret(kSecretKind, upper(name), password)) {
    HKEY services = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, kKeyAllAccess, &services) == kErrorSuccess) {
      RegDeleteTree(services, name);
      RegDeleteKeyEx(services, name, 0);
      RegCloseKey(services);
    }
    return fail(e), 0;
  }
  if (tagId) *tagId = 0;
  SetLastError(0);
  return newHandle({false, std::string(name), expandGeneric(access, kServiceAllAccess, kUserServiceRights)});
}

SC_HANDLE OpenService(SC_HANDLE manager, std::string_view name, uint32_t access) {
  if (!entryOf(manager, true)) return fail(kErrorInvalidHandle), 0;
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return fail(kErrorInvalidName), 0;
  auto s = byKeyName(name);
  if (!s) return fail(kErrorServiceDoesNotExist), 0;
  access = expandGeneric(access, kServiceAllAccess, kUserServiceRights);
  if ((access & ~kUserServiceRights) && !isElevatedAdmin(currentProfile())) return fail(kErrorAccessDenied), 0;
  if (!openAllowed(s->name, access)) return fail(kErrorAccessDenied), 0;
  SetLastError(0);
  return newHandle({false, s->name, access});
}

bool StartService(SC_HANDLE service, const std::vector<std::string>& arguments) {
  auto s = serviceOf(service, kServiceStart);
  if (!s) return false;
  StoreLock lock;
  if (uint32_t e = startWithDependencies(*s, arguments, nullptr, 0)) return fail(e);
  SetLastError(0);
  return true;
}

bool ControlService(SC_HANDLE service, uint32_t control, ServiceStatus* status) {
  const uint32_t needed = control == kControlStop                                   ? kServiceStop
                          : control == kControlPause || control == kControlContinue ? kServicePauseContinue
                          : control == kControlInterrogate                          ? kServiceInterrogate
                                                                                    : 0;
  if (needed == 0) return fail(kErrorInvalidParameter);
  auto s = serviceOf(service, needed);
  if (!s) return false;
  auto record = readRecord(s->name);
  if (!record) {
    if (status) *status = statusOf(*s);
    finishDeletion(*s);
    return fail(kErrorServiceNotActive);
  }
  if (control == kControlStop)
    for (const Service& other : rawList())
      if (dependsOn(other, *s) && readRecord(other.name)) return fail(kErrorDependentServicesRunning);
  if (control == kControlInterrogate) {
    if (status) *status = statusOf(*s);
    SetLastError(0);
    return true;
  }
  if (contactOf(s->name, *record) == Contact::Starting) return fail(kErrorServiceCannotAcceptControl);
  if (control == kControlStop) markStopAsked(s->name);
  if (auto answer = askProgram(s->name, *record, "CONTROL " + std::to_string(control))) {
    if (answer->error) return fail(answer->error);
    if (status) {
      status->serviceType = s->serviceType;
      status->currentState = answer->state;
      status->controlsAccepted = answer->accepted;
      status->win32ExitCode = answer->exitCode;
      status->processId = static_cast<uint32_t>(record->pid);
    }
    SetLastError(0);
    return true;
  }
  if (!alive(*record)) return fail(kErrorServiceNotActive);
  // A program that does not answer takes only the stop control, as the end of its process.
  if (control != kControlStop) return fail(kErrorInvalidServiceControl);
  {
    StoreLock lock;
    endProcess(*record, 5000);
    removeRuntimeFiles(s->name);
  }
  finishDeletion(*s);
  if (status) {
    *status = ServiceStatus{};
    status->serviceType = s->serviceType;
    status->currentState = kServiceStopped;
  }
  SetLastError(0);
  return true;
}

bool QueryServiceStatus(SC_HANDLE service, ServiceStatus* status) {
  auto s = serviceOf(service, kServiceQueryStatus);
  if (!s) return false;
  if (status) *status = statusOf(*s);
  SetLastError(0);
  return true;
}

bool QueryServiceConfig(SC_HANDLE service, Service* config) {
  auto s = serviceOf(service, kServiceQueryConfig);
  if (!s) return false;
  if (config) *config = *s;
  SetLastError(0);
  return true;
}

bool ChangeServiceConfig(SC_HANDLE service, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                         std::string_view binaryPath, std::string_view displayName) {
  auto s = serviceOf(service, kServiceChangeConfig);
  if (!s) return false;
  if (s->markedForDelete) return fail(kErrorServiceMarkedForDelete);
  if ((startType != kNoChange && startType > kStartDisabled) || (errorControl != kNoChange && errorControl > 3))
    return fail(kErrorInvalidParameter);
  HKEY key = 0;
  if (long e = RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyOf(s->name), 0, kKeyAllAccess, &key); e != kErrorSuccess)
    return fail(static_cast<uint32_t>(e));
  if (serviceType != kNoChange) setDword(key, "Type", serviceType);
  if (startType != kNoChange) setDword(key, "Start", startType);
  if (errorControl != kNoChange) setDword(key, "ErrorControl", errorControl);
  if (!binaryPath.empty()) setText(key, "ImagePath", binaryPath, RegType::ExpandSz);
  if (!displayName.empty()) setText(key, "DisplayName", displayName, RegType::Sz);
  RegCloseKey(key);
  SetLastError(0);
  return true;
}

bool ChangeServiceConfig2(SC_HANDLE service, uint32_t infoLevel, const FailureActions& info) {
  if (infoLevel != kServiceConfigFailureActions) return fail(kErrorInvalidParameter);
  auto s = serviceOf(service, kServiceChangeConfig);
  if (!s) return false;
  if (s->markedForDelete) return fail(kErrorServiceMarkedForDelete);
  if (info.actions) {
    for (const ScAction& a : *info.actions) {
      if (a.type > kScActionRunCommand) return fail(kErrorInvalidParameter);
      if (a.type == kScActionRestart && !serviceOf(service, kServiceStart)) return false;
    }
  }
  HKEY key = 0;
  if (long e = RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyOf(s->name), 0, kKeyAllAccess, &key); e != kErrorSuccess)
    return fail(static_cast<uint32_t>(e));
  if (info.actions) {
    if (info.actions->empty()) {
      RegDeleteValue(key, "FailureActions");
    } else {
      std::vector<uint8_t> data;
      putU32(data, info.resetPeriod);
      putU32(data, 0);  // where the reboot message's pointer stands
      putU32(data, 0);  // the command's
      putU32(data, static_cast<uint32_t>(info.actions->size()));
      putU32(data, 0);  // the actions'
      for (const ScAction& a : *info.actions) {
        putU32(data, a.type);
        putU32(data, a.delayMs);
      }
      RegSetValueEx(key, "FailureActions", RegType::Binary, data.data(), static_cast<uint32_t>(data.size()));
    }
  }
  for (auto [text, name] : {std::pair{&info.rebootMessage, "RebootMessage"}, std::pair{&info.command, "FailureCommand"}}) {
    if (!*text) continue;
    if ((*text)->empty())
      RegDeleteValue(key, name);
    else
      setText(key, name, **text, RegType::Sz);
  }
  RegCloseKey(key);
  SetLastError(0);
  return true;
}

bool QueryServiceConfig2(SC_HANDLE service, uint32_t infoLevel, FailureActions* info) {
  if (infoLevel != kServiceConfigFailureActions) return fail(kErrorInvalidParameter);
  auto s = serviceOf(service, kServiceQueryConfig);
  if (!s) return false;
  if (info) *info = readFailureActions(s->name);
  SetLastError(0);
  return true;
}

void watchForFailure(std::string_view nameView, int pid, uint64_t startTime) {
  const std::string name(nameView);
  while (hostProcessLives(pid, startTime)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::error_code ec;
  if (std::filesystem::exists(stopReportOf(name), ec)) return;  // it stopped, or a stop was asked
  {
    // The process is gone without a report: the service stopped (its record goes) and this is a failure.
    StoreLock lock;
    if (auto record = readRecord(name)) return;  // started again meanwhile
    removeRuntimeFiles(name);
  }
  const FailureActions info = readFailureActions(name);
  if (info.actions->empty()) return;
  // The failure count, started again once the reset period has passed without a failure.
  uint32_t count = 0;
  int64_t last = 0;
  {
    std::ifstream in(failuresOf(name));
    in >> count >> last;
  }
  const int64_t now = nowMs();
  if (info.resetPeriod != 0xFFFFFFFF && now - last > static_cast<int64_t>(info.resetPeriod) * 1000) count = 0;
  ++count;
  control_socket::writeRuntimeFile(failuresOf(name), std::to_string(count) + " " + std::to_string(now) + "\n");
  const ScAction action = (*info.actions)[std::min<size_t>(count, info.actions->size()) - 1];
  std::this_thread::sleep_for(std::chrono::milliseconds(action.delayMs));
  if (action.type == kScActionRestart) {
    start(name);
  } else if (action.type == kScActionRunCommand && !info.command->empty()) {
    std::string line = *info.command;
    for (size_t at = 0; (at = line.find("%1%", at)) != std::string::npos;) line.replace(at, 3, std::to_string(count));
    if (auto process = Process::startCommandLine(line)) process->wait(kInfinite);
  } else if (action.type == kScActionReboot) {
    ExitWindowsEx(kEwxReboot, 0);
  }
}

bool DeleteService(SC_HANDLE service) {
  auto s = serviceOf(service, kServiceDelete);
  if (!s) return false;
  if (s->markedForDelete) return fail(kErrorServiceMarkedForDelete);
  StoreLock lock;
  HKEY key = 0;
  if (long e = RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyOf(s->name), 0, kKeyAllAccess, &key); e != kErrorSuccess)
    return fail(static_cast<uint32_t>(e));
  setDword(key, "DeleteFlag", 1);
  RegCloseKey(key);
  s->markedForDelete = true;
  finishDeletion(*s);
  SetLastError(0);
  return true;
}

bool CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard lock(handleMutex());
  if (handles().erase(handle) == 0) return fail(kErrorInvalidHandle);
  SetLastError(0);
  return true;
}

// ---- Helpers. ----

std::vector<Service> list() {
  std::vector<Service> out;
  for (Service& s : rawList())
    if (!finishDeletion(s)) out.push_back(std::move(s));
  return out;
}

std::optional<Service> find(std::string_view nameOrDisplayName) {
  for (auto& s : list())
    if (sameName(s.name, nameOrDisplayName) || sameName(s.displayName, nameOrDisplayName)) return s;
  return std::nullopt;
}

bool running(const Service& service) { return readRecord(service.name).has_value(); }

std::optional<Service> serviceOfProcess(int pid) {
  for (const Service& s : list())
    if (auto record = readRecord(s.name); record && record->pid == pid) return s;
  return std::nullopt;
}

ServiceStatus status(const Service& service) { return statusOf(service); }

int state(std::string_view nameOrDisplayName) {
  auto s = byKeyName(nameOrDisplayName);
  if (!s) return -1;
  return static_cast<int>(statusOf(*s).currentState);
}

std::optional<std::string> accountPassword(std::string_view name) { return readSecret(kSecretKind, upper(name)); }

uint32_t start(std::string_view nameOrDisplayName, std::vector<std::string>* started) {
  auto s = find(nameOrDisplayName);
  if (!s) return kErrorServiceDoesNotExist;
  if (!openAllowed(s->name, kServiceStart)) return kErrorAccessDenied;
  {
    StoreLock lock;
    if (uint32_t e = startWithDependencies(*s, {}, started, 0)) return e;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  ServiceStatus st;
  while ((st = statusOf(*s)).currentState == kServiceStartPending) {
    if (Clock::now() > deadline) return kErrorServiceRequestTimeout;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (st.currentState != kServiceStopped) return 0;
  // The program ended its start by reporting stopped (or by ending): the start failed. The status read waited
  // for its process to end, so that nobody sees it running after this answer.
  if (started && !started->empty() && started->back() == s->displayName) started->pop_back();
  if (st.win32ExitCode == 0) st.win32ExitCode = reportedExitCode(s->name);
  return st.win32ExitCode ? st.win32ExitCode : kErrorServiceNotActive;
}

uint32_t stop(std::string_view nameOrDisplayName, std::vector<std::string>* stopped) {
  auto s = find(nameOrDisplayName);
  if (!s) return kErrorServiceDoesNotExist;
  if (!openAllowed(s->name, kServiceStop)) return kErrorAccessDenied;
  auto record = readRecord(s->name);
  if (!record) return kErrorServiceNotActive;
  for (const Service& other : list())
    if (dependsOn(other, *s) && running(other)) stop(other.name, stopped);
  // A program that is still starting may yet take its socket and end as it is asked to.
  while (contactOf(s->name, *record) == Contact::Starting && alive(*record))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  markStopAsked(s->name);
  if (auto answer = askProgram(s->name, *record, "CONTROL " + std::to_string(kControlStop)); answer && !answer->error) {
    awaitEnd(*record, std::chrono::seconds(20));
  }
  {
    StoreLock lock;
    if (alive(*record)) endProcess(*record, 5000);
    removeRuntimeFiles(s->name);
  }
  finishDeletion(*s);
  if (stopped) stopped->push_back(s->displayName);
  return 0;
}

void startAutomaticServices(std::vector<std::string>* started) {
  store::SystemAccessScope machine;  // the service manager starts them at boot
  for (const Service& s : list())
    if (s.startType == kStartAuto && !running(s)) start(s.name, started);
}

void define(const Service& service) {
  HKEY key = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyOf(service.name), 0, kKeyAllAccess, &key, nullptr) != kErrorSuccess)
    return;
  setText(key, "ImagePath", service.imagePath, RegType::ExpandSz);
  setText(key, "DisplayName", service.displayName, RegType::Sz);
  setDword(key, "Type", service.serviceType);
  setDword(key, "Start", service.startType);
  setDword(key, "ErrorControl", service.errorControl);
  setText(key, "ObjectName", service.account.empty() ? std::string("LocalSystem") : service.account, RegType::Sz);
  if (!service.description.empty()) setText(key, "Description", service.description, RegType::Sz);
  std::vector<std::string> onServices, onGroups;
  for (const auto& d : service.dependOn) (d.starts_with("+") ? onGroups : onServices).push_back(d.substr(d.starts_with("+")));
  setMulti(key, "DependOnService", onServices);
  setMulti(key, "DependOnGroup", onGroups);
  RegCloseKey(key);
}

std::string_view stateName(uint32_t state) {
  switch (state) {
    case kServiceStopped: return "STOPPED";
    case kServiceStartPending: return "START_PENDING";
    case kServiceStopPending: return "STOP_PENDING";
    case kServiceRunning: return "RUNNING";
    case kServiceContinuePending: return "CONTINUE_PENDING";
    case kServicePausePending: return "PAUSE_PENDING";
    case kServicePaused: return "PAUSED";
    default: return "UNKNOWN";
  }
}

}  // namespace platform::machine::services
