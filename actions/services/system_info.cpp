#include "actions/services/system_info.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/sqlite_store.h"
#include "platform/machine/system_language.h"

namespace actions {
namespace machine = platform::machine;

namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kWorkFolderName = "Crossmere\\";

std::mutex gWorkFolderMutex;
std::string gWorkFolder;

bool isNt(const machine::Profile& p) { return p.os.platformId == 2; }

std::string withBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string readText(machine::HKEY root, std::string_view key, std::string_view name, uint32_t view) {
  return machine::readRegistryText(root, key, name, view).value_or("");
}

// The shell's answer for a folder that exists (step 2 of the special-folder lookup).
std::string shellFolder(int csidl) {
  std::string path;
  return machine::SHGetFolderPath(csidl, &path) == machine::kSOk ? path : std::string();
}

// The program-files folders come from the registry, in a given view.
std::string programFolder(int csidl, uint32_t view) {
  const char* name = csidl == machine::kCsidlProgramFiles ? "ProgramFilesDir" : "CommonFilesDir";
  return readText(machine::HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, view);
}

bool isProgramFolder(int csidl) {
  return csidl == machine::kCsidlProgramFiles || csidl == machine::kCsidlProgramFilesCommon;
}

// The start-up lookup: like GetSpecialFolder, but the 64-bit view for the program folders under WOW64 and no
// fall-back to the folder path of a missing folder.
std::string startupFolder(int csidl) {
  std::string path;
  if (isProgramFolder(csidl))
    path = programFolder(csidl, machine::runsUnderWow64(machine::currentProfile()) ? kRegistryView64 : 0);
  else
    path = shellFolder(csidl);
  return withBackslash(path);
}

}  // namespace

void InitializeSystemInfo() {
  const machine::Profile p = machine::currentProfile();
  std::string folder;
  if (isNt(p)) {
    folder = startupFolder(machine::kCsidlLocalAppData);
    if (folder.empty()) folder = startupFolder(machine::kCsidlAppData);
    if (folder.empty()) {
      std::string desktop = shellFolder(machine::kCsidlDesktop);
      size_t cut = desktop.rfind('\\');
      if (cut != std::string::npos) folder = desktop.substr(0, cut + 1) + "Application Data\\";
    }
  } else {
    folder = startupFolder(machine::kCsidlProgramFilesCommon);
  }
  if (!folder.empty()) {
    folder = withBackslash(folder) + kWorkFolderName;
    if (auto host = machine::resolveWindowsPath(folder)) {
      std::error_code ec;
      std::filesystem::create_directories(*host, ec);
    }
  }
  {
    std::lock_guard lock(gWorkFolderMutex);
    gWorkFolder = folder;
  }
  setRegistryViewFlag(machine::runsUnderWow64(p) ? kRegistryView32 : 0);
}

std::string WorkFolder() {
  std::lock_guard lock(gWorkFolderMutex);
  return gWorkFolder;
}

std::string QueryComputerName() { return machine::currentProfile().computerName.substr(0, 15); }

std::string QueryUserName(bool userPart) {
  const machine::Profile p = machine::currentProfile();
  if (userPart) return p.userName;
  if (!isNt(p)) return {};
  // A local account's domain is the computer; a domain member's account belongs to the domain.
  return p.domain.empty() || p.domain == "WORKGROUP" ? p.computerName : p.domain;
}

void QueryRegisteredOwner(std::string& owner, std::string& organization) {
  const std::string key =
      std::string("SOFTWARE\\Microsoft\\") + (isNt(machine::currentProfile()) ? "Windows NT" : "Windows") +
      "\\CurrentVersion\\";
  owner = readText(machine::HKEY_LOCAL_MACHINE, key, "RegisteredOwner", registryViewFlag());
  organization = readText(machine::HKEY_LOCAL_MACHINE, key, "RegisteredOrganization", registryViewFlag());
}

bool IsBuiltinGroupMember(int rid) {
  const machine::Profile p = machine::currentProfile();
  if (!isNt(p)) return true;
  try {
    return machine::accounts::isMember(p.userSid, "S-1-5-32-" + std::to_string(rid));
  } catch (const machine::StoreError&) {
    return false;
  }
}

bool IsAdminsMember() {
  return isNt(machine::currentProfile()) ? IsBuiltinGroupMember(kRidAdministrators) : true;
}
bool IsUsersMember() { return isNt(machine::currentProfile()) && IsBuiltinGroupMember(kRidUsers); }
bool IsGuestsMember() { return isNt(machine::currentProfile()) && IsBuiltinGroupMember(kRidGuests); }
bool IsPowerUsersMember() { return isNt(machine::currentProfile()) && IsBuiltinGroupMember(kRidPowerUsers); }

// The token's own elevation (a standard user's token never is, whatever the profile's elevation says).
bool IsProcessElevated() {
  const machine::Profile p = machine::currentProfile();
  return isNt(p) && p.os.major >= 6 && machine::profileUserToken(p).elevated;
}

bool IsElevatedAdmin() {
  const machine::Profile p = machine::currentProfile();
  if (!isNt(p)) return true;
  return IsAdminsMember() && (p.os.major < 6 || IsProcessElevated());
}

std::string LanguageName(uint16_t langId) { return machine::verLanguageName(langId); }

void QuerySystemLanguage(std::string& languageName, int& langId) { machine::querySystemLanguage(languageName, langId); }

void QueryDisplayColors(int& bitsPerPixel) { bitsPerPixel = static_cast<int>(machine::currentProfile().colorDepth); }

void QueryScreenSize(int& width, int& height) {
  const machine::Profile p = machine::currentProfile();
  width = static_cast<int>(p.screenWidth);
  height = static_cast<int>(p.screenHeight);
}

void QueryMemoryStatus(bool totals, int64_t& physical, int64_t& pageFile, int64_t& virtualMemory) {
  // GlobalMemoryStatus: 32-bit amounts (capped, as Windows caps them), the host's memory behind them.
  auto cap = [](uint64_t v) { return static_cast<int64_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) {
    physical = pageFile = virtualMemory = 0;
    return;
  }
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  const machine::Profile profile = machine::currentProfile();
  const bool process32 = profile.processBits == 32;
  const uint64_t totalVirtual = process32 ? 0x7FFE0000u : 0xFFFFFFFFu;
  const uint64_t totalPhysical = machine::totalPhysicalMemory(profile);
  if (totals) {
    physical = cap(totalPhysical);
    pageFile = cap(totalPhysical + si.totalswap * unit);
    virtualMemory = cap(totalVirtual);
  } else {
    physical = cap(std::min<uint64_t>((si.freeram + si.bufferram) * unit, totalPhysical));
    pageFile = cap((si.freeram + si.bufferram + si.freeswap) * unit);
    virtualMemory = cap(totalVirtual - std::min<uint64_t>(totalVirtual, 64u << 20));
  }
}

void QueryOSVersion(bool& nt, int& major, int& minor, int& servicePack) {
  const machine::ReportedOsVersion v = machine::reportedOsVersion(machine::currentProfile());
  nt = v.nt;
  major = v.major;
  minor = v.minor;
  servicePack = v.servicePack;
}

bool QueryFileVersion(std::string_view file, int& major, int& minor, int& release, int& build, uint32_t& versionMS,
                      uint32_t& versionLS) {
  major = minor = release = build = 0;
  versionMS = versionLS = 0;
  auto host = machine::resolveWindowsPath(file);
  if (!host) return false;
  auto info = machine::readFileVersionInfo(*host);
  if (!info) return false;
  if (!info->readable) return true;
  versionMS = info->fileVersionMS;
  versionLS = info->fileVersionLS;
  major = static_cast<int>(versionMS >> 16);
  minor = static_cast<int>(versionMS & 0xFFFF);
  release = static_cast<int>(versionLS >> 16);
  build = static_cast<int>(versionLS & 0xFFFF);
  return true;
}

std::string QueryBootDir() {
  return readText(machine::HKEY_LOCAL_MACHINE, std::string(kCurrentVersionKey) + "\\Setup", "BootDir",
                  registryViewFlag());
}

std::string FindCdRomDrive() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = std::string(1, letter) + ":\\";
    if (machine::GetDriveType(root) == static_cast<uint32_t>(machine::DriveType::CdRom)) return root;
  }
  return {};
}

std::string GetSpecialFolder(int csidl) {
  std::string path;
  if (isProgramFolder(csidl))
    path = programFolder(csidl, registryViewFlag());
  else
    path = shellFolder(csidl);
  if (!path.empty()) return withBackslash(path);
  // The folder path as the shell names it, even when it does not exist, as it comes (no backslash added).
  std::string named;
  long hr = machine::SHGetFolderPath(csidl, &named);
  return hr == machine::kSOk || hr == machine::kSFalse ? named : std::string();
}

std::string GetStartScreenFolder() { return machine::startScreenFolder(registryViewFlag()); }

std::string ExpandLongPath(std::string_view input) {
  std::string path;
  for (char c : input)
    if (c != '"') path += c;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  size_t cut = path.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  if (folder == path) return path;
  std::string parent = ExpandLongPath(folder);
  machine::FindData data;
  machine::FindHandle h = machine::FindFirstFile(path, &data);
  if (h == machine::kInvalidHandleValue) return path;
  machine::FindClose(h);
  // A relative path has no parent to put before the name.
  return parent.empty() ? data.fileName : parent + "\\" + data.fileName;
}

std::string GetShortPath(std::string_view path) {
  std::string shortPath = machine::GetShortPathName(path);
  return shortPath.size() < 260 ? shortPath : std::string();
}

void SetNtfsCompression(std::string_view path, bool compress) { machine::SetCompression(path, compress); }

}  // namespace actions
