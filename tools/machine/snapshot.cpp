#include "tools/machine/snapshot.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/machine/drives.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/net/content_hash.h"
#include "platform/text/ansi_case.h"
#include "tools/machine/reg_export.h"

namespace machine_tool {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
namespace pt = platform::text;

bool startsWithFolded(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  if (!pt::AnsiSameText(std::string_view(text).substr(0, prefix.size()), prefix)) return false;
  return text.size() == prefix.size() || text[prefix.size()] == '\\' || prefix.back() == '\\';
}

// The export without the sections of skipped keys (a section runs from its "[key]" line to the blank line).
std::string dropSkippedKeys(const std::string& text, const std::vector<std::string>& keys) {
  if (keys.empty()) return text;
  std::string out;
  bool dropping = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("[")) {
      std::string key = line.substr(1, line.find(']') - 1);
      dropping = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return startsWithFolded(key, k); });
    }
    if (!dropping) out += line;
    at = end;
  }
  return out;
}

// "HKLM\..." and the other short root names as the export writes them.
std::string longRootName(const std::string& key) {
  static const std::pair<const char*, const char*> kRoots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKU", "HKEY_USERS"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKCR", "HKEY_CLASSES_ROOT"}};
  for (const auto& [shortName, longName] : kRoots) {
    const std::string s = shortName;
    if (pt::AnsiSameText(std::string_view(key).substr(0, s.size()), s) && (key.size() == s.size() || key[s.size()] == '\\'))
      return longName + key.substr(s.size());
  }
  return key;
}

}  // namespace

std::string machineSnapshot(const std::vector<std::string>& skip) {
  std::vector<std::string> skipKeys;
  std::vector<fs::path> skipHost;
  for (const std::string& item : skip) {
    if (pt::AnsiSameText(std::string_view(item).substr(0, 2), "HK")) {
      skipKeys.push_back(longRootName(item));
    } else if (auto host = pm::resolveWindowsPath(item)) {
      skipHost.push_back(host->lexically_normal());
    }
  }
  for (const std::string& temp : {pm::GetTempPath(), pm::currentProfile().windowsFolder + "\\Temp"})
    if (auto host = pm::resolveWindowsPath(temp)) skipHost.push_back(host->lexically_normal());
  auto skipped = [&](const fs::path& p) {
    const fs::path n = p.lexically_normal();
    for (const fs::path& s : skipHost) {
      // A skipped path and everything below it (a trailing separator of the skipped path is an empty part).
      auto mismatch = std::mismatch(s.begin(), s.end(), n.begin(), n.end());
      if (mismatch.first == s.end() || (mismatch.first->empty() && std::next(mismatch.first) == s.end()))
        return true;
    }
    return false;
  };

  std::string text;
  for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_USERS}) {
    std::string part;
    if (long status = exportKey(root, "", pm::kKeyWow64_64Key, &part); status != 0)
      throw std::runtime_error("the registry root " + pm::rootName(root) + " cannot be exported (status " +
                               std::to_string(status) + ")");
    text += dropSkippedKeys(part, skipKeys);
  }

  std::vector<std::pair<std::string, std::string>> files;  // path, line
  const fs::path root = pm::machineRoot();
  const pm::DriveTable table = pm::DriveTable::load(root);
  for (const pm::Drive& drive : table.drives()) {
    const fs::path folder = pm::DriveTable::hostFolder(root, drive);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    const std::string letter = std::string(1, drive.letter) + ":";
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (skipped(it->path())) {
        it.disable_recursion_pending();
        continue;
      }
      std::string path = letter;
      for (const auto& part : fs::relative(it->path(), folder)) path += "\\" + part.string();
      if (it->is_directory()) files.push_back({path, "folder  " + path + "\\"});
      else if (it->is_regular_file()) files.push_back({path, platform::net::Sha256OfFile(it->path()).value_or("unreadable") + "  " + path});
    }
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    const std::string x = pt::AnsiUpperCase(a.first), y = pt::AnsiUpperCase(b.first);
    return x != y ? x < y : a.first < b.first;
  });
  text += "\r\n";
  for (const auto& [path, line] : files) text += line + "\r\n";
  return text;
}

}  // namespace machine_tool
