#include "engine/system/system_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "engine/engine_errors.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/com/type_library.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/process_access.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/services.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/taskbar_list.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

namespace pm = platform::machine;

struct TaskbarMemory {
  bool overlay = false;
  bool modal = false;
  bool error = false;
  bool mode_saved = false;
  std::string saved_mode;
  TaskbarProgressState state = TaskbarProgressState::Normal;
};

TaskbarMemory& Taskbar() {
  static TaskbarMemory memory;
  return memory;
}

bool Windows7OrLater(const pm::Profile& profile) {
  return profile.os.platformId == 2 && (profile.os.major > 6 || (profile.os.major == 6 && profile.os.minor >= 1));
}

std::string ProcessFileName(std::string_view path) {
  const auto at = path.find_last_of("\\/:");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// Every process of the host as (program file name, id), in /proc order; both the executable's own file name and
// the name of its first argument (a stand-in program started by its Windows name) are offered.
template <typename Fn>
bool ForEachProcess(Fn fn) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return false;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    const std::string cmdline = platform::machine::readProcessFile(static_cast<int>(pid), "cmdline");
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    char exe[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    const std::string exe_path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    bool stop = false;
    for (const std::string& name : {ProcessFileName(argv0), ProcessFileName(exe_path)}) {
      if (!name.empty() && fn(name, pid)) {
        stop = true;
        break;
      }
    }
    if (stop) break;
  }
  ::closedir(dir);
  return true;
}

std::string Reverse(std::string text) { return std::string(text.rbegin(), text.rend()); }

std::string SwapPairs(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    result += text[i + 1];
    result += text[i];
  }
  return result;
}

std::string TakeGroup(std::string& text) {
  const auto dash = text.find('-');
  std::string group = text.substr(0, dash);
  text.erase(0, dash == std::string::npos ? text.size() : dash + 1);
  return group;
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int64_t MegaBytes(std::uint64_t bytes) {
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(bytes) / 1048576.0));
}

}  // namespace

bool IsWindows7OrLater() { return Windows7OrLater(pm::currentProfile()); }

bool IsPreVistaWindows() { return pm::currentProfile().os.major < 6; }

bool IsWin2000OrMeOrLater() {
  const pm::Profile p = pm::currentProfile();
  return p.os.major >= 5 || (p.os.major == 4 && p.os.minor >= 90);
}

bool IsWindowsXPOrLater() {
  const pm::Profile p = pm::currentProfile();
  return p.os.major > 5 || (p.os.major == 5 && p.os.minor != 0);
}

std::uint32_t GetTickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The privileges of the tokens Windows gives: every user's, and those an elevated administrator adds. Privileges
// that only the system account holds (SeTcbPrivilege, SeCreateTokenPrivilege, ...) are in neither list.
// The privilege is one the process's token holds (the user's, or the one it was started with).
bool EnablePrivilege(std::string_view name, bool) {
  if (pm::currentProfile().os.platformId != 2) return true;
  for (const auto& privilege : pm::currentProcessToken().privileges)
    if (platform::text::SameText(privilege, name)) return true;
  return false;
}

bool ExitRemoteProcess(std::int64_t process_id, std::uint32_t exit_code) {
  if (pm::currentProfile().os.platformId != 2) return false;
  if (process_id <= 0 || process_id == ::getpid()) return false;
  // Opening the process for termination checks this process's token against it.
  if (!pm::OpenProcessAllowed(static_cast<int>(process_id), pm::currentProcessToken())) return false;
  const std::uint64_t start = pm::hostProcessStartTime(static_cast<int>(process_id));
  // A program of ours ends itself with the code asked for; any other program can only be told to stop.
  if (!pm::RequestProcessExit(static_cast<int>(process_id), exit_code) &&
      ::kill(static_cast<pid_t>(process_id), SIGTERM) != 0)
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3141);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!pm::hostProcessLives(static_cast<int>(process_id), start)) break;  // ended (an unreaped child too)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool IsProcessRunning(std::string_view exe_name) { return GetMachineProcessIdByName(exe_name, true) != 0; }

std::int64_t GetProcessIdByName(std::string_view exe_name) {
  std::int64_t found = 0;
  ForEachProcess([&](const std::string& name, long pid) {
    if (!platform::text::SameText(name, exe_name)) return false;
    found = pid;
    return true;
  });
  return found;
}

namespace {

bool WorksOnThisMachine(long pid) {
  const auto root = pm::startupEnvironmentValue(static_cast<int>(pid), pm::kMachineRootVariable);
  if (!root) return false;
  std::error_code ec;
  const auto theirs = std::filesystem::weakly_canonical(*root, ec);
  const auto ours = std::filesystem::weakly_canonical(pm::machineRoot(), ec);
  return !ec && theirs == ours;
}

}  // namespace

std::int64_t GetMachineProcessIdByName(std::string_view exe_name, bool include_self) {
  std::int64_t found = 0;
  ForEachProcess([&](const std::string& name, long pid) {
    if (!platform::text::SameText(name, exe_name)) return false;
    if (pid == ::getpid() ? !include_self : !WorksOnThisMachine(pid)) return false;
    found = pid;
    return true;
  });
  return found;
}

int GetServiceState(std::string_view machine, std::string_view service) {
  namespace svc = pm::services;
  svc::SC_HANDLE manager = svc::OpenSCManager(machine, "", svc::kScManagerConnect);
  if (!manager) return -1;
  int state = -1;
  if (svc::SC_HANDLE h = svc::OpenService(manager, service, svc::kServiceQueryStatus)) {
    svc::ServiceStatus status;
    if (svc::QueryServiceStatus(h, &status)) state = static_cast<int>(status.currentState);
    svc::CloseServiceHandle(h);
  }
  svc::CloseServiceHandle(manager);
  return state;
}

std::function<std::intptr_t()>& WindowSource() {
  static auto* source = new std::function<std::intptr_t()>();
  return *source;
}

void SetTaskbarWindowSource(std::function<std::intptr_t()> source) { WindowSource() = std::move(source); }

std::intptr_t TaskbarWindow() { return WindowSource() ? WindowSource()() : 0; }

platform::ui::TaskbarList* InitTaskbarList() {
  if (!Windows7OrLater(pm::currentProfile())) return nullptr;
  return &platform::ui::taskbarList();
}

void SetTaskbarOverlay(bool show, bool restore) {
  TaskbarMemory& memory = Taskbar();
  if (restore) {
    show = memory.overlay;
  } else {
    memory.overlay = show;
  }
  platform::ui::TaskbarList* list = InitTaskbarList();
  if (list == nullptr) return;
  const std::string title = show ? platform::text::AnsiToUtf8(GetScriptVariable("TITLE")) : std::string();
  list->setOverlayIcon(TaskbarWindow(), show, title);
}

bool TaskbarOverlayShown() { return Taskbar().overlay && Windows7OrLater(pm::currentProfile()); }

void SetTaskbarProgressState(bool modal, bool error, bool restore) {
  if (!Windows7OrLater(pm::currentProfile())) return;
  TaskbarMemory& memory = Taskbar();
  if (restore) {
    modal = memory.modal;
    error = memory.error;
  } else {
    memory.modal = modal;
    memory.error = error;
  }
  TVariableManager& store = GlobalVariables();
  if (modal) {
    if (!memory.mode_saved) {
      memory.saved_mode = store.GetVariable("PROGRESSMODE");
      memory.mode_saved = true;
    }
    store.WriteVariable("PROGRESSMODE", error ? "ERROR" : "PAUSE");
  } else {
    store.WriteVariable("PROGRESSMODE", memory.saved_mode);
    memory.mode_saved = false;
  }
  const std::string mode = store.GetVariable("PROGRESSMODE");
  memory.state = mode == "MARQUEE" ? TaskbarProgressState::Indeterminate
                 : mode == "ERROR" ? TaskbarProgressState::Error
                 : mode == "PAUSE" ? TaskbarProgressState::Paused
                                   : TaskbarProgressState::Normal;
  static constexpr int kStates[] = {platform::ui::kTaskbarNormal, platform::ui::kTaskbarIndeterminate,
                                    platform::ui::kTaskbarError, platform::ui::kTaskbarPaused};
  if (platform::ui::TaskbarList* list = InitTaskbarList())
    list->setProgressState(TaskbarWindow(), kStates[static_cast<int>(memory.state)]);
}

TaskbarProgressState CurrentTaskbarProgressState() { return Taskbar().state; }

bool TaskbarModalInForce() { return Taskbar().modal; }

void ResetTaskbarState() { Taskbar() = TaskbarMemory{}; }

std::string GetSourceFileName(std::string_view source_reference) {
  const auto star = source_reference.find('*');
  if (star == std::string_view::npos) return {};
  return FileNameWithoutExt(source_reference.substr(0, star));
}

int GetSourceLineNumber(std::string_view source_reference) {
  const auto star = source_reference.find('*');
  if (star == std::string_view::npos) return 0;
  const std::string_view digits = source_reference.substr(star + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return platform::text::TryStrToInt(digits).value_or(0);
}

std::string GetSystemWow64Folder() {
  const pm::Profile profile = pm::currentProfile();
  if (!profile.machine64Bit || profile.os.platformId != 2) return {};
  return profile.windowsFolder + "\\SysWOW64";
}

bool IsServerOS() {
  const pm::Profile profile = pm::currentProfile();
  return profile.os.platformId == 2 && profile.os.productType != pm::ProductType::Workstation;
}

std::string GetNativeArchitecture() { return pm::currentProfile().machine64Bit ? "AMD64" : "X86"; }

bool IsWow64() { return pm::runsUnderWow64(pm::currentProfile()); }

bool IsCompositionEnabled() {
  const pm::Profile profile = pm::currentProfile();
  return profile.os.platformId == 2 && profile.os.major >= 6 && profile.composition;
}

void SplitAtSeparator(std::string_view text, std::string& head, std::string& tail, std::string_view separator) {
  const auto at = separator.empty() ? std::string_view::npos : text.find(separator);
  if (at == std::string_view::npos) {
    head = std::string(text);
    tail.clear();
  } else {
    head = std::string(text.substr(0, at));
    tail = std::string(text.substr(at + separator.size()));
  }
}

std::string NewGuidString() {
  std::random_device device;
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(device());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string NewGuidStringUpper() { return platform::text::UpperCase(NewGuidString()); }

bool IsValidFileName(std::string_view name) {
  const auto at = name.find_last_of("\\:");
  const std::string_view file = at == std::string_view::npos ? name : name.substr(at + 1);
  return file.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

std::string PackGuid(std::string_view guid) {
  if (guid.size() < 2) return {};
  std::string rest(guid.substr(1, guid.size() - 2));
  rest += '-';
  std::string result;
  for (int i = 0; i < 3; ++i) result += Reverse(TakeGroup(rest));
  for (int i = 0; i < 2; ++i) result += SwapPairs(TakeGroup(rest));
  return result;
}

bool RegisterLibrary(std::string_view file_name, bool reg) {
  const std::string saved = pm::GetCurrentDirectory();
  pm::SetCurrentDirectory(IncludeBackslash(ExtractFilePath(file_name)));
  bool result = false;
  try {
    const std::string ext = platform::text::UpperCase(ExtractFileExtNoDot(file_name));
    if (ext == "TLB") {
      result = RegisterTypeLibrary(file_name, reg);
    } else if (ext == "EXE") {
      result = RegisterExeServer(file_name, reg);
    } else {
      result = RegisterDllServer(file_name, reg);
    }
  } catch (const std::exception&) {
    result = false;
  }
  pm::SetCurrentDirectory(saved);
  return result;
}

// The program gets its switch as its own argument: no command line is pasted together, so a path with blanks
// cannot name another program.
bool RegisterExeServer(std::string_view file_name, bool reg) {
  auto process = pm::Process::start(file_name, {reg ? "/regserver" : "/unregserver"});
  if (!process) throw EngineError("Cannot start " + std::string(file_name));
  return true;
}

// Library servers export the self-registration entry points of our COM servers.
bool RegisterDllServer(std::string_view file_name, bool reg) {
  const auto host = pm::resolveWindowsPath(file_name);
  if (!host) return false;
  void* library = ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  using Entry = std::int32_t (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(library, reg ? "DllRegisterServer" : "DllUnregisterServer"));
  const bool ok = entry != nullptr && entry() == 0;
  ::dlclose(library);
  return ok;
}

// The library's attributes come from its file; registering writes its HKCR\TypeLib keys with the folder of its
// help file as help folder, unregistering removes the entry of its version, locale and system kind. A file that
// is no type library cannot be loaded (the caller reports a failed registration).
bool RegisterTypeLibrary(std::string_view file_name, bool reg) {
  if (!FileExistsAnsi(file_name)) return false;
  const auto host = pm::resolveWindowsPath(file_name);
  std::ifstream in(host ? *host : std::filesystem::path(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  const auto library = platform::com::ParseTypeLibrary(text, &why);
  if (!library) throw EngineError("The type library " + std::string(file_name) + " cannot be loaded: " + why);
  if (!reg)
    return platform::com::UnRegisterTypeLib(library->libid, library->majorVersion, library->minorVersion,
                                            library->lcid, library->sysKind);
  platform::com::RegisterTypeLib(*library, pm::GetFullPathName(file_name),
                                 ExcludeBackslash(ExtractFilePath(library->helpFile)));
  return true;
}

bool Is64BitImage(std::string_view file_name) {
  const auto host = pm::resolveWindowsPath(file_name);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  unsigned char dos[64];
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos)) return false;
  if (dos[0] != 'M' || dos[1] != 'Z') return false;
  const std::uint32_t offset = LittleEndian32(dos + 60);
  if (offset == 0) return false;
  unsigned char nt[248];
  in.seekg(offset);
  if (!in.read(reinterpret_cast<char*>(nt), sizeof nt)) return false;
  if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return false;
  const unsigned machine = nt[4] | (nt[5] << 8);
  return machine != 0x14C;
}

std::string GetEnvironmentText() {
  std::string text;
  for (const auto& [name, value] : pm::machineEnvironment()) {
    if (!text.empty()) text += "$NEWLINE$";
    text += name + "=" + value;
  }
  return text;
}

std::string GetIEVersion() {
  return pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version")
      .value_or("");
}

std::int64_t GetMemoryFigure(int index) {
  if (index < 0 || index > 6) return -1;
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return -1;
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  const std::uint64_t total = pm::totalPhysicalMemory(pm::currentProfile());
  std::uint64_t available = (info.freeram + info.bufferram) * unit;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key;) {
    std::uint64_t kb = 0;
    meminfo >> kb;
    if (key == "MemAvailable:") {
      available = kb * 1024;
      break;
    }
    meminfo.ignore(64, '\n');
  }
  available = std::min(available, total);
  const std::uint64_t swap_total = info.totalswap * unit, swap_free = info.freeswap * unit;
  // A 32-bit program's address space is 2 GB (4 GB with large addresses under WOW64).
  const std::uint64_t virtual_total = std::uint64_t{2048} * 1048576;
  std::uint64_t used_virtual = 0;
  std::ifstream status("/proc/self/statm");
  status >> used_virtual;
  used_virtual *= static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t virtual_free = used_virtual < virtual_total ? virtual_total - used_virtual : 0;
  switch (index) {
    case 0:
      return total == 0 ? 0 : static_cast<std::int64_t>((total - available) * 100 / total);
    case 1: return MegaBytes(total);
    case 2: return MegaBytes(available);
    case 3: return MegaBytes(total + swap_total);
    case 4: return MegaBytes(available + swap_free);
    case 5: return MegaBytes(virtual_total);
    default: return MegaBytes(virtual_free);
  }
}

}  // namespace engine
