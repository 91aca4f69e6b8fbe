#include "actions/native/native_support.h"

#include "actions/native/native_engine.h"

#include <ctime>
#include <random>

#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/registry_view.h"
#include "actions/services/system_info.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_link.h"
#include "platform/text/ansi_case.h"
#include "platform/text/date_time.h"
#include "platform/text/string_utils.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

bool IsNineX() {
  try {
    return pm::currentProfile().os.platformId != 2;
  } catch (const std::exception&) {
    return false;
  }
}

std::string WinInitFile() { return IncludeBackslash(pm::currentProfile().windowsFolder) + "wininit.ini"; }

bool AllUsers() { return pt::AnsiSameText(nativeHost().GetVariable("ALLUSERS"), "TRUE"); }

// The first eight hexadecimal digits of a new GUID.
std::string HexDigits8() {
  static const char* kHex = "0123456789ABCDEF";
  std::random_device random;
  const uint32_t bits = random();
  std::string out;
  for (int i = 7; i >= 0; --i) out.push_back(kHex[(bits >> (4 * i)) & 0xF]);
  return out;
}

}  // namespace

bool DeleteOrMoveAside(std::string_view fileName, bool moveAside, bool& movedAside) {
  movedAside = false;
  const std::string f(fileName);
  if (!FileExists(f)) return false;
  bool inUse;
  // Reading and deleting without sharing: any other handle (or a running image) makes this fail.
  pm::FileHandle h = pm::CreateFile(f, pm::kGenericRead | pm::kDeleteAccess, 0, pm::kOpenExisting, 0);
  if (h != pm::kInvalidFileHandle) {
    pm::CloseHandle(h);
    pm::SetFileAttributes(f, pm::kFileAttributeNormal);
    pm::DeleteFile(f);
    inUse = FileExists(f);
  } else {
    inUse = true;
  }
  if (!inUse || !moveAside) return inUse;
  int n = 0;
  while (pm::GetFileAttributes(f + "." + std::to_string(n)) != pm::kInvalidFileAttributes) ++n;
  const std::string aside = f + "." + std::to_string(n);
  if (!pm::MoveFileEx(f, aside, 0)) return true;
  movedAside = true;
  ScheduleMoveOnReboot(aside, "");
  nativeRunState().rebootNeeded = true;  // the moved image goes at the restart
  return false;
}

std::string GetNativeMoveFolder() {
  NativeHost& host = nativeHost();
  const std::string folder = IncludeBackslash(host.EngineCacheFolder(AllUsers())) + host.RevisionCode() + "\\";
  pm::SHCreateDirectoryEx(folder);
  return folder;
}

std::string NewMoveAsideFile() {
  const std::string folder = GetNativeMoveFolder();
  for (int n = 0;; ++n) {
    const std::string name = folder + "move." + std::to_string(n);
    if (pm::GetFileAttributes(name) != pm::kInvalidFileAttributes) continue;
    pm::FileHandle h = pm::CreateFile(name, pm::kGenericWrite, 0, pm::kCreateNew, 0);
    if (h != pm::kInvalidFileHandle) {
      pm::CloseHandle(h);
      return name;
    }
    if (pm::GetLastError() != pm::kErrorFileExists) return name;  // the copy then reports the reason
  }
}

void ScheduleMoveOnReboot(std::string_view source, std::string_view target) {
  if (IsNineX()) {
    std::string shortSource = pm::GetShortPathName(source);
    if (shortSource.empty()) shortSource = std::string(source);
    if (shortSource.size() > 260) shortSource.resize(260);
    pm::WritePrivateProfileString("Rename", target.empty() ? std::string("NUL") : std::string(target), shortSource,
                                  WinInitFile());
    return;
  }
  if (target.empty())
    pm::MoveFileEx(source, "", pm::kMoveFileDelayUntilReboot);
  else
    pm::MoveFileEx(source, target, pm::kMoveFileReplaceExisting | pm::kMoveFileDelayUntilReboot);
}

void ScheduleSelfRegistration(std::string_view registerTool, std::string_view fileName) {
  try {
    const RegRoot root = AllUsers() ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER;
    const std::string file(fileName);
    std::string value;
    if (file.size() >= 4 && pt::AnsiSameText(file.substr(file.size() - 4), ".exe"))
      value = "\"" + file + "\" /regserver";
    else
      value = std::string(registerTool) + " \"" + file + "\" /s";
    long error = 0;
    RegWriteString(root, kRunOnceKey, HexDigits8(), error, value);
  } catch (const std::exception&) {
  }
}

bool AcquireNativeSource() {
  NativeHost& host = nativeHost();
  const std::string dataFile = host.DataFileName();
  if (FileExists(IncludeBackslash(host.SourceFolder()) + dataFile)) return true;
  if (!pt::AnsiSameText(host.GetVariable("MAINTENANCE"), "TRUE") || host.MediaLayout() == 2) return true;
  std::string chosen;
  bool accepted = false;
  while (!host.Silent()) {
    std::string folder;
    host.SetTaskbarPaused(true, false);
    const bool picked = host.BrowseForFolder(host.Text("Please locate your original setup sources to continue operation"), folder);
    host.SetTaskbarPaused(false, false);
    if (!picked) break;
    folder = IncludeBackslash(folder);
    if (FileExists(folder + dataFile)) {
      chosen = folder;
    } else if (FileExists(folder + "data\\" + dataFile)) {
      chosen = folder + "data\\";
    } else {
      continue;
    }
    accepted = true;
    break;
  }
  if (accepted) {
    host.SetSourceFolder(chosen);
    return true;
  }
  host.SetVariable("LASTERROR", host.Text("Original setup sources required to complete operation, sources not found"),
                   "Native Engine Source Acquisition");
  return false;
}

void SplitServiceDependencies(std::string_view text, std::vector<std::string>& services,
                              std::vector<std::string>& groups) {
  services.clear();
  groups.clear();
  if (text.empty()) return;
  std::string t = pt::StringReplace(text, "$NULL$", "~", true);
  size_t start = 0;
  while (start <= t.size()) {
    size_t sep = t.find("[~]", start);
    std::string part = t.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (!part.empty() || sep != std::string::npos) {
      size_t plus = part.find('+');
      if (plus != std::string::npos)
        groups.push_back(part.erase(plus, 1));
      else if (!part.empty())
        services.push_back(part);
    }
    if (sep == std::string::npos) break;
    start = sep + 3;
  }
}

std::string BuildServiceDependencies(std::string_view text) {
  std::vector<std::string> services, groups;
  SplitServiceDependencies(text, services, groups);
  std::string d;
  for (size_t i = 0; i < services.size(); ++i) {
    if (i) d.push_back('\0');
    d += services[i];
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i || !services.empty()) d.push_back('\0');
    d += "+" + groups[i];
  }
  d.push_back('\0');
  d.push_back('\0');
  return d;
}

void SplitNameValueLines(std::string_view text, std::vector<std::string>& names, std::vector<std::string>& values) {
  names.clear();
  values.clear();
  if (text.empty()) return;
  std::string t = pt::StringReplace(text, "$NEWLINE$", "\r\n", true, pt::CaseMode::IgnoreAscii);
  const std::vector<std::string> lines = pt::SplitLines(t);
  auto nameOf = [](const std::string& line) {
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
  };
  for (const auto& line : lines) {
    const std::string name = nameOf(line);
    names.push_back(name);
    std::string value;
    for (const auto& other : lines) {
      size_t eq = other.find('=');
      if (eq != std::string::npos && pt::AnsiSameText(other.substr(0, eq), name)) {
        value = other.substr(eq + 1);
        break;
      }
    }
    values.push_back(value);
  }
}

std::string GetFileDateText(std::string_view fileName) {
  pm::FileAttributeData data;
  const std::string unknown = nativeHost().Text("<unknown date>");
  if (!pm::GetFileAttributesEx(fileName, &data) || data.lastWriteTime == 0) return unknown;
  const time_t seconds = static_cast<time_t>(data.lastWriteTime / 10000000ULL - 11644473600ULL);
  struct tm local;
  if (!localtime_r(&seconds, &local)) return unknown;
  pt::DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, 0};
  auto value = pt::EncodeDateTime(parts);
  return value ? pt::DateTimeToStr(*value) : unknown;
}

bool CompareFileVersions(std::string_view source, std::string_view target, std::string& sourceVersion,
                         std::string& targetVersion, std::string& sourceDate, std::string& targetDate) {
  int s[4] = {0, 0, 0, 0}, t[4] = {0, 0, 0, 0};
  uint32_t ms = 0, ls = 0;
  const bool sv = QueryFileVersion(source, s[0], s[1], s[2], s[3], ms, ls) && (ms || ls);
  const bool tv = QueryFileVersion(target, t[0], t[1], t[2], t[3], ms, ls) && (ms || ls);
  const std::string none = nativeHost().Text("<no version information>");
  auto text = [&](const int* v, bool has) {
    return has ? std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                     std::to_string(v[3])
               : none;
  };
  sourceVersion = text(s, sv);
  targetVersion = text(t, tv);
  sourceDate = GetFileDateText(source);
  targetDate = GetFileDateText(target);
  if (sv && tv) {
    for (int i = 0; i < 4; ++i)
      if (s[i] != t[i]) return s[i] > t[i];
    return false;
  }
  if (tv) return false;
  pm::FileAttributeData sd, td;
  if (!pm::GetFileAttributesEx(source, &sd) || !pm::GetFileAttributesEx(target, &td)) return false;
  return td.lastWriteTime < sd.lastWriteTime;
}

bool CreateShellLink(std::string_view target, std::string_view workingFolder, std::string_view linkFile,
                     std::string_view arguments, std::string_view description, std::string_view iconFile,
                     uint32_t showCommand, int32_t iconIndex, std::string& errorText) {
  pm::ShellLink link;
  link.target = std::string(target);
  link.workingDirectory = std::string(workingFolder);
  link.arguments = std::string(arguments);
  link.description = std::string(description);
  link.iconLocation = std::string(iconFile);
  link.showCommand = showCommand;
  link.iconIndex = iconIndex;
  return pm::saveShellLink(linkFile, link, &errorText);
}

}  // namespace actions
