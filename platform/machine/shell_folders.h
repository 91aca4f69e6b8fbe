// Special folders by CSIDL number (SHGetFolderPath), the machine's environment strings and the Temp folder.
//
// Folders the shell keeps in the registry are read as Windows reads them: "User Shell Folders" (REG_EXPAND_SZ,
// expanded) first, then "Shell Folders", of HKCU for the user's folders and HKLM for the common ones; without a
// value the profile's default layout answers (Windows 7 / Vista layout from NT 6, the "Documents and Settings"
// layout before). The system, program-files and common-files folders follow the process's bitness: a 32-bit
// process under WOW64 gets SysWOW64, "Program Files (x86)" and its "Common Files".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cstdint>
#include <optional>

#include "platform/machine/profile.h"
#include "platform/machine/registry.h"

namespace platform::machine {

inline constexpr int kCsidlDesktop = 0x00;
inline constexpr int kCsidlPrograms = 0x02;
inline constexpr int kCsidlPersonal = 0x05;
inline constexpr int kCsidlFavorites = 0x06;
inline constexpr int kCsidlStartup = 0x07;
inline constexpr int kCsidlRecent = 0x08;
inline constexpr int kCsidlSendTo = 0x09;
inline constexpr int kCsidlStartMenu = 0x0B;
inline constexpr int kCsidlMyMusic = 0x0D;
inline constexpr int kCsidlMyVideo = 0x0E;
inline constexpr int kCsidlDesktopDirectory = 0x10;
inline constexpr int kCsidlNetHood = 0x13;
inline constexpr int kCsidlFonts = 0x14;
inline constexpr int kCsidlTemplates = 0x15;
inline constexpr int kCsidlCommonStartMenu = 0x16;
inline constexpr int kCsidlCommonPrograms = 0x17;
inline constexpr int kCsidlCommonStartup = 0x18;
inline constexpr int kCsidlCommonDesktopDirectory = 0x19;
inline constexpr int kCsidlAppData = 0x1A;
inline constexpr int kCsidlCommonFavorites = 0x1F;
inline constexpr int kCsidlPrintHood = 0x1B;
inline constexpr int kCsidlLocalAppData = 0x1C;
inline constexpr int kCsidlInternetCache = 0x20;
inline constexpr int kCsidlCookies = 0x21;
inline constexpr int kCsidlHistory = 0x22;
inline constexpr int kCsidlCommonAppData = 0x23;
inline constexpr int kCsidlWindows = 0x24;
inline constexpr int kCsidlSystem = 0x25;
inline constexpr int kCsidlProgramFiles = 0x26;
inline constexpr int kCsidlMyPictures = 0x27;
inline constexpr int kCsidlProfile = 0x28;
inline constexpr int kCsidlSystemX86 = 0x29;
inline constexpr int kCsidlProgramFilesX86 = 0x2A;
inline constexpr int kCsidlProgramFilesCommon = 0x2B;
inline constexpr int kCsidlProgramFilesCommonX86 = 0x2C;
inline constexpr int kCsidlCommonTemplates = 0x2D;
inline constexpr int kCsidlCommonDocuments = 0x2E;
inline constexpr int kCsidlCommonAdminTools = 0x2F;
inline constexpr int kCsidlAdminTools = 0x30;
inline constexpr int kCsidlCommonMusic = 0x35;
inline constexpr int kCsidlCommonPictures = 0x36;
inline constexpr int kCsidlCommonVideo = 0x37;
inline constexpr int kCsidlResources = 0x38;
inline constexpr int kCsidlCdBurnArea = 0x3B;
inline constexpr int kCsidlProfiles = 0x3E;
inline constexpr int kCsidlFlagCreate = 0x8000;

// Where Explorer keeps the folders (HKCU for the user's, HKLM for the common ones).
inline constexpr const char* kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kUserShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

inline constexpr long kSOk = 0;
inline constexpr long kSFalse = 1;
inline constexpr long kEFail = static_cast<long>(0x80004005);
inline constexpr long kEInvalidArg = static_cast<long>(0x80070057);

// SHGetFolderPathA: kSOk with the folder (no trailing backslash); kSFalse with the folder when it does not
// exist (kCsidlFlagCreate creates it and answers kSOk); kEFail for virtual folders (printers, network, ...);
// kEInvalidArg for an unknown number.
long SHGetFolderPath(int csidl, std::string* path);

// The Start screen's folder (Windows 8): Local AppData's "Microsoft\Windows\Immersive Application Shortcuts\"
// when it exists, else Local AppData followed by the RelativePath of the folder's FolderDescriptions key
// ({A3918781-E5F2-4890-B3D9-A7E54332328C}, read with the view flags `access`) and a backslash; empty when neither.
std::string startScreenFolder(uint32_t access = 0);

// The default folder of a CSIDL for a profile (the fall-back when the registry has none); empty for virtual
// and unknown numbers.
std::string defaultSpecialFolder(int csidl, const Profile& profile);

// The environment the machine gives a process of the product (USERPROFILE, APPDATA, ProgramFiles, windir,
// TEMP, ...), as Windows-1252 "NAME=VALUE" pairs, with the variables of Session Manager\Environment and
// HKCU\Environment (the user's over the system's, the user's Path after the system's, REG_EXPAND_SZ expanded).
// Read afresh at each call: a program of the machine takes it once at its start, as a Windows process gets its
// block, so it sees what was set before it started.
std::vector<std::pair<std::string, std::string>> machineEnvironment();
// ExpandEnvironmentStrings over machineEnvironment(): %NAME% (any case) replaced, unknown names kept as written.
std::string ExpandEnvironmentStrings(std::string_view text);

// A REG_SZ or REG_EXPAND_SZ value as text (without its terminating zeros, not expanded); nullopt when the key or
// value is missing or holds another type. `access` is added to KEY_READ (the WOW64 view flags).
std::optional<std::string> readRegistryText(HKEY root, std::string_view subKey, std::string_view name,
                                            uint32_t access = 0);

// GetTempPath: TMP, else TEMP of the user's environment, else the user profile, with a trailing backslash.
std::string GetTempPath();

}  // namespace platform::machine
