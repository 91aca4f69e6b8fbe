#include "platform/machine/services.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"

namespace platform::machine::services {

namespace {

constexpr std::string_view kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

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

std::optional<Service> read(const std::string& name) {
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\" + name, 0, kKeyRead, &key) != kErrorSuccess)
    return std::nullopt;
  Service s;
  s.name = name;
  RegType type{};
  auto image = value(key, "ImagePath", &type);
  if (image) s.imagePath = ExpandEnvironmentStrings(text(*image));
  if (auto display = value(key, "DisplayName", &type)) s.displayName = text(*display);
  if (auto depends = value(key, "DependOnService", &type)) {
    std::string all(depends->begin(), depends->end());
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\0', at);
      if (end == std::string::npos) end = all.size();
      if (end > at) s.dependOn.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  RegCloseKey(key);
  if (!image) return std::nullopt;
  if (s.displayName.empty()) s.displayName = name;
  return s;
}

std::filesystem::path recordOf(const Service& s) { return machineRoot() / "services" / upper(s.name); }

struct Record {
  int pid = 0;
  uint64_t startTime = 0;
};

std::optional<Record> readRecord(const Service& s) {
  std::ifstream in(recordOf(s));
  Record r;
  if (!(in >> r.pid >> r.startTime) || r.pid <= 0) return std::nullopt;
  if (hostProcessStartTime(r.pid) != r.startTime) return std::nullopt;  // ended (or the id was reused)
  return r;
}

}  // namespace

std::vector<Service> list() {
  std::vector<Service> out;
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, 0, kKeyRead, &key) != kErrorSuccess) return out;
  std::string name;
  for (uint32_t i = 0; RegEnumKeyEx(key, i, &name) == kErrorSuccess; ++i)
    if (auto s = read(name)) out.push_back(std::move(*s));
  RegCloseKey(key);
  return out;
}

std::optional<Service> find(std::string_view nameOrDisplayName) {
  const std::string wanted = upper(nameOrDisplayName);
  for (auto& s : list())
    if (upper(s.name) == wanted || upper(s.displayName) == wanted) return s;
  return std::nullopt;
}

bool running(const Service& service) { return readRecord(service).has_value(); }

uint32_t start(std::string_view nameOrDisplayName, std::vector<std::string>* started) {
  auto s = find(nameOrDisplayName);
  if (!s) return kErrorServiceDoesNotExist;
  if (running(*s)) return kErrorServiceAlreadyRunning;
  for (const std::string& dependency : s->dependOn) {
    auto d = find(dependency);
    if (!d) return kErrorServiceDoesNotExist;
    if (!running(*d))
      if (uint32_t e = start(d->name, started)) return e;
  }
  auto process = Process::startCommandLine(s->imagePath);
  if (!process) return GetLastError();
  const int pid = process->pid();
  // The record is written beside its name and renamed in, mode 0600.
  std::error_code ec;
  std::filesystem::create_directories(recordOf(*s).parent_path(), ec);
  const std::filesystem::path root = machineRoot();
  ReplaceOptions options;
  options.mode = 0600;
  options.root = &root;
  // The start time is read once the child exists; a second try covers a child not yet visible in /proc.
  uint64_t startTime = hostProcessStartTime(pid);
  if (startTime == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    startTime = hostProcessStartTime(pid);
  }
  if (int e = replaceFileContents(recordOf(*s), std::to_string(pid) + " " + std::to_string(startTime) + "\n", options)) {
    process->terminate(1);
    return win32ErrorOfErrno(e);
  }
  if (started) started->push_back(s->displayName);
  return 0;
}

uint32_t stop(std::string_view nameOrDisplayName, std::vector<std::string>* stopped) {
  auto s = find(nameOrDisplayName);
  if (!s) return kErrorServiceDoesNotExist;
  auto record = readRecord(*s);
  if (!record) return kErrorServiceNotActive;
  for (const Service& other : list()) {
    const bool dependant = std::any_of(other.dependOn.begin(), other.dependOn.end(),
                                       [&](const std::string& d) { return upper(d) == upper(s->name); });
    if (dependant && running(other)) stop(other.name, stopped);
  }
  ::kill(record->pid, SIGTERM);
  for (int i = 0; i < 500 && hostProcessStartTime(record->pid) == record->startTime; ++i) {
    // A child of this process is reaped here; anyone else's ends on its own.
    ::waitpid(record->pid, nullptr, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (hostProcessStartTime(record->pid) == record->startTime) ::kill(record->pid, SIGKILL);
  std::error_code ec;
  std::filesystem::remove(recordOf(*s), ec);
  if (stopped) stopped->push_back(s->displayName);
  return 0;
}

void define(const Service& service) {
  HKEY key = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\" + service.name, 0, 0x3F, &key, nullptr) !=
      kErrorSuccess)
    return;
  auto sz = [&](const char* name, const std::string& v, RegType type) {
    RegSetValueEx(key, name, type, reinterpret_cast<const uint8_t*>(v.c_str()), static_cast<uint32_t>(v.size() + 1));
  };
  sz("ImagePath", service.imagePath, RegType::ExpandSz);
  sz("DisplayName", service.displayName, RegType::Sz);
  if (!service.dependOn.empty()) {
    std::string multi;
    for (const auto& d : service.dependOn) multi += d + '\0';
    multi += '\0';
    RegSetValueEx(key, "DependOnService", RegType::MultiSz, reinterpret_cast<const uint8_t*>(multi.data()),
                  static_cast<uint32_t>(multi.size()));
  }
  RegCloseKey(key);
}

}  // namespace platform::machine::services
