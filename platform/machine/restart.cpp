#include "platform/machine/restart.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/process.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/services.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"

namespace platform::machine {

namespace {

std::filesystem::path requestFile() { return machineRoot() / "shutdown-request"; }

// A record file of the root: one line of blank-separated fields.
std::vector<std::string> readRecord(const char* name) {
  std::ifstream in(machineRoot() / name);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

void writeRecord(const char* name, const std::string& line) {
  ReplaceOptions options;
  options.mode = 0600;
  const std::filesystem::path root = machineRoot();
  options.root = &root;
  replaceFileContents(root / name, line + "\n", options);
}

uint64_t sequenceOf(const std::vector<std::string>& fields) {
  uint64_t n = 0;
  if (fields.empty()) return 0;
  auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), n);
  return ec == std::errc() && end == fields[0].data() + fields[0].size() ? n : 0;
}

struct Entry {
  std::string name, command;
};

// The text values of a key (REG_EXPAND_SZ expanded), in the key's order.
std::vector<Entry> commandsOf(HKEY root, const char* key, uint32_t view) {
  std::vector<Entry> entries;
  HKEY k = 0;
  if (RegOpenKeyEx(root, key, 0, kKeyRead | view, &k) != kErrorSuccess) return entries;
  std::string name;
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; RegEnumValue(k, i, &name, &type, &data) == kErrorSuccess; ++i) {
    if (type != RegType::Sz && type != RegType::ExpandSz) continue;
    std::string text(data.begin(), data.end());
    text = text.substr(0, text.find('\0'));
    entries.push_back({name, type == RegType::ExpandSz ? ExpandEnvironmentStrings(text) : text});
  }
  RegCloseKey(k);
  return entries;
}

void deleteValue(HKEY root, const char* key, uint32_t view, const std::string& name) {
  HKEY k = 0;
  if (RegOpenKeyEx(root, key, 0, kKeyWrite | view, &k) != kErrorSuccess) return;
  RegDeleteValue(k, name);
  RegCloseKey(k);
}

void runKey(HKEY root, const char* key, uint32_t view, bool once, RestartReport& report) {
  for (const auto& entry : commandsOf(root, key, view)) {
    const bool afterwards = once && !entry.name.empty() && entry.name[0] == '!';
    if (once && !afterwards) deleteValue(root, key, view, entry.name);
    if (auto process = Process::startCommandLine(entry.command)) {
      report.started.push_back(entry.command);
      process->wait(kInfinite);
    }
    if (afterwards) deleteValue(root, key, view, entry.name);
  }
}

}  // namespace

bool ExitWindowsEx(uint32_t flags, uint32_t) {
  if (!currentProcessToken().hasPrivilege("SeShutdownPrivilege")) {
    SetLastError(kErrorPrivilegeNotHeld);
    return false;
  }
  ReplaceOptions options;
  options.mode = 0600;
  const std::filesystem::path root = machineRoot();
  options.root = &root;
  if (int e = replaceFileContents(requestFile(), std::to_string(flags) + "\n", options)) {
    SetLastError(win32ErrorOfErrno(e));
    return false;
  }
  SetLastError(0);
  return true;
}

std::optional<uint32_t> pendingShutdownRequest() {
  std::ifstream in(requestFile());
  std::string text;
  if (!(in >> text)) return std::nullopt;
  uint32_t flags = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), flags);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return flags;
}

RestartReport restartMachine() {
  RestartReport report;
  // Every process of the machine ends with the old boot: its services stop first (the machine stops them, whatever
  // their lists grant the user).
  {
    store::SystemAccessScope machine;
    for (const auto& service : services::list())
      if (services::running(service)) services::stop(service.name);
  }
  report.fileOperations = applyPendingFileRenames();
  writeRecord("boot", std::to_string(bootSequence() + 1));
  services::startAutomaticServices(&report.servicesStarted);
  std::error_code ignored;
  std::filesystem::remove(requestFile(), ignored);
  writeRecord("logon", std::to_string(lastLogon().sequence + 1) + " " + machineProfile().userSid);
  for (bool once : {true, false}) {
    const char* key = once ? kRunOnceKey : kRunKey;
    runKey(HKEY_LOCAL_MACHINE, key, kKeyWow64_64Key, once, report);
    if (machineProfile().machine64Bit) runKey(HKEY_LOCAL_MACHINE, key, kKeyWow64_32Key, once, report);
    runKey(HKEY_CURRENT_USER, key, 0, once, report);
  }
  return report;
}

uint64_t bootSequence() { return sequenceOf(readRecord("boot")); }

LogonRecord lastLogon() {
  const auto fields = readRecord("logon");
  LogonRecord record;
  record.sequence = sequenceOf(fields);
  if (fields.size() > 1) record.userSid = fields[1];
  return record;
}

}  // namespace platform::machine
