#include "platform/machine/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/root_file.h"
#include "platform/machine/security.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/string_utils.h"

namespace platform::machine {
namespace {

namespace pt = platform::text;

std::string fullName(std::string_view file) {
  if (file.find_first_of("\\:/") != std::string_view::npos) return std::string(file);
  return pt::IncludeTrailingBackslash(currentProfile().windowsFolder) + std::string(file);
}

struct IniText {
  std::vector<std::string> lines;
  bool crlf = true;
};

bool load(std::string_view file, IniText& ini) {
  auto r = resolveForAccess(fullName(file), security::kFileGenericRead);
  if (!r) return false;
  std::ifstream in(r->host, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ini.lines = pt::SplitLines(text);
  return true;
}

bool save(std::string_view file, const IniText& ini) {
  uint32_t error = 0;
  auto r = resolveForAccess(fullName(file), security::kFileGenericWrite, &error);
  if (!r) return SetLastError(error ? error : kErrorPathNotFound), false;
  std::string text;
  for (const auto& line : ini.lines) text += line + "\r\n";
  ReplaceOptions options;
  options.keepMode = true;
  if (int e = replaceResolvedFileContents(*r, text, options)) return SetLastError(win32ErrorOfErrno(e)), false;
  return true;
}

// "[name]" lines: the section's name, else nullopt.
bool sectionName(const std::string& line, std::string& name) {
  std::string t = pt::Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = pt::Trim(t.substr(1, close - 1));
  return true;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = pt::TrimLeft(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = pt::Trim(t.substr(0, eq));
  value = pt::Trim(t.substr(eq + 1));
  return true;
}

// [first, end) of a section's lines after its header; first = npos when missing.
std::pair<size_t, size_t> findSection(const IniText& ini, std::string_view section) {
  std::string name;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (!sectionName(ini.lines[i], name) || !pt::AnsiSameText(name, section)) continue;
    size_t end = i + 1;
    std::string other;
    while (end < ini.lines.size() && !sectionName(ini.lines[end], other)) ++end;
    return {i + 1, end};
  }
  return {std::string::npos, std::string::npos};
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file) {
  IniText ini;
  if (!load(file, ini)) return std::string(def);
  auto [first, end] = findSection(ini, section);
  if (first == std::string::npos) return std::string(def);
  std::string k, v;
  for (size_t i = first; i < end; ++i) {
    if (!keyOf(ini.lines[i], k, v) || !pt::AnsiSameText(k, key)) continue;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::string(def);
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file) {
  std::vector<std::string> keys;
  IniText ini;
  if (!load(file, ini)) return keys;
  auto [first, end] = findSection(ini, section);
  if (first == std::string::npos) return keys;
  std::string k, v;
  for (size_t i = first; i < end; ++i)
    if (keyOf(ini.lines[i], k, v)) keys.push_back(k);
  return keys;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file) {
  IniText ini;
  load(file, ini);
  auto [first, end] = findSection(ini, section);
  const std::string line = std::string(key) + "=" + std::string(value);
  if (first == std::string::npos) {
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.push_back(line);
    return save(file, ini);
  }
  std::string k, v;
  for (size_t i = first; i < end; ++i)
    if (keyOf(ini.lines[i], k, v) && pt::AnsiSameText(k, key)) {
      ini.lines[i] = line;
      return save(file, ini);
    }
  // After the section's last key, before trailing blank lines.
  size_t at = end;
  while (at > first && pt::Trim(ini.lines[at - 1]).empty()) --at;
  ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return save(file, ini);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key, std::string_view file) {
  IniText ini;
  if (!load(file, ini)) return true;
  auto [first, end] = findSection(ini, section);
  if (first == std::string::npos) return true;
  std::string k, v;
  for (size_t i = first; i < end; ++i)
    if (keyOf(ini.lines[i], k, v) && pt::AnsiSameText(k, key)) {
      ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(i));
      return save(file, ini);
    }
  return true;
}

bool DeletePrivateProfileSection(std::string_view section, std::string_view file) {
  IniText ini;
  if (!load(file, ini)) return true;
  auto [first, end] = findSection(ini, section);
  if (first == std::string::npos) return true;
  ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
                  ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
  return save(file, ini);
}

}  // namespace platform::machine
