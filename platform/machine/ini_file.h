// INI files with the profile-string calls (GetPrivateProfileString, WritePrivateProfileString). Paths are Windows
// paths of the machine; sections and keys are compared without regard to case (Windows-1252 rules); the file keeps
// its lines, blanks and comments; a write replaces the file atomically. A file name without a folder means the
// Windows folder, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

// The value of `key` in `section`, blanks around it removed and one pair of enclosing quotes dropped; `def`
// when the file, section or key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file);
// Sets `key` = `value` in `section` (both created when missing; the file too). The two Delete calls stand for
// the null-value and null-key forms: they remove a key or a whole section. False with the last error set when the
// file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file);
bool DeletePrivateProfileKey(std::string_view section, std::string_view key, std::string_view file);
bool DeletePrivateProfileSection(std::string_view section, std::string_view file);
// The keys of a section in file order (GetPrivateProfileString with a null key).
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file);

}  // namespace platform::machine
