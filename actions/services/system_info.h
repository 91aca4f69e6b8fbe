// Answers about the computer, the user and the operating system, and a few platform services of the setup
// engine, all read from the emulated machine (profile, registry store, file namespace). None of them raises or
// shows anything: a failed query gives an empty text, zero or false. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/native/registry_view.h"

namespace actions {

// The engine-wide registry view flag is registry_view.h's; InitializeSystemInfo sets it to 512 under WOW64
// and to 0 otherwise.

// Start-up of the unit, once per process before the script runs: decides and creates the per-user work folder
// (local application data, else application data, else the desktop's parent + "Application Data\", then
// "Crossmere\"; on Windows 9x the common files folder) and sets the registry view flag.
void InitializeSystemInfo();
// The work folder decided by InitializeSystemInfo, with a trailing backslash; empty before it ran.
std::string WorkFolder();

std::string QueryComputerName();
std::string QueryUserName(bool userPart);
void QueryRegisteredOwner(std::string& owner, std::string& organization);

inline constexpr int kRidAdministrators = 544;
inline constexpr int kRidUsers = 545;
inline constexpr int kRidGuests = 546;
inline constexpr int kRidPowerUsers = 547;
bool IsBuiltinGroupMember(int rid);
bool IsAdminsMember();
bool IsUsersMember();
bool IsGuestsMember();
bool IsPowerUsersMember();
bool IsProcessElevated();
bool IsElevatedAdmin();

void QuerySystemLanguage(std::string& languageName, int& langId);
// The platform's name of a language id (VerLanguageName), e.g. "English (United States)".
std::string LanguageName(uint16_t langId);
void QueryDisplayColors(int& bitsPerPixel);
void QueryScreenSize(int& width, int& height);
void QueryMemoryStatus(bool totals, int64_t& physical, int64_t& pageFile, int64_t& virtualMemory);
void QueryOSVersion(bool& isNt, int& major, int& minor, int& servicePack);
// The fixed file version of a file's version resource; false (all outputs 0) when it has none, true with zero
// outputs when it has one that cannot be read.
bool QueryFileVersion(std::string_view file, int& major, int& minor, int& release, int& build, uint32_t& versionMS,
                      uint32_t& versionLS);
std::string QueryBootDir();
std::string FindCdRomDrive();  // "D:\" or empty

std::string GetSpecialFolder(int csidl);  // with a trailing backslash
std::string GetStartScreenFolder();
std::string ExpandLongPath(std::string_view path);
std::string GetShortPath(std::string_view path);
void SetNtfsCompression(std::string_view path, bool compress);

}  // namespace actions
