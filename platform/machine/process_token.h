// The access token of a process of the emulated machine, and the start-up values a parent hands to the programs
// it starts. A process runs as the profile's user with the profile's elevation unless the program that started it
// gave it a token of its own (another account, or an elevated setup's unelevated copy for the desktop user); that
// token then decides the user, HKCU, the user's folders and whether machine keys can be changed, for the process
// and for every program it starts in turn. Both values travel in the child's environment and are taken out of it
// before main runs, so the program itself never sees the variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

struct Profile;

inline constexpr std::string_view kProcessTokenVariable = "QEL_PROCESS_TOKEN";
inline constexpr std::string_view kShowWindowVariable = "QEL_SHOW_WINDOW";
inline constexpr std::string_view kCommandLineVariable = "QEL_COMMAND_LINE";

// Mandatory integrity levels (the last sub-authority of a token's integrity SID).
inline constexpr uint32_t kIntegrityLow = 0x1000;
inline constexpr uint32_t kIntegrityMedium = 0x2000;
inline constexpr uint32_t kIntegrityHigh = 0x3000;

// Window states a program's first window takes (STARTUPINFO.wShowWindow).
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowMinNoActive = 7;
inline constexpr int kSwShowNa = 8;

struct ProcessToken {
  std::string userSid;
  std::string domain;    // the account's domain (the computer name for a local account)
  std::string userName;
  bool elevated = true;       // TokenElevation: the full administrator token
  bool administrator = true;  // Administrators is an enabled group of the token (not deny-only)
  uint32_t integrityRid = kIntegrityHigh;  // 0 on systems without integrity levels (before NT 6)
  std::vector<std::string> privileges;     // the privileges the token holds, by name

  bool hasPrivilege(std::string_view name) const;
  // Takes a privilege out of the token (SE_PRIVILEGE_REMOVED); false when it did not hold it.
  bool removePrivilege(std::string_view name);
  bool operator==(const ProcessToken&) const = default;
};

// The privileges Windows 7 gives an administrator's full token, and a standard user's (or a filtered) token.
const std::vector<std::string>& administratorPrivileges();
const std::vector<std::string>& standardUserPrivileges();

// The token a process of the profile's user gets at log-on: elevated administrators hold the full token at high
// integrity, everybody else a standard token at medium integrity (no integrity level before NT 6).
ProcessToken profileUserToken(const Profile& profile);
// The token of an interactive log-on of an account: an administrator gets the filtered token (medium, not
// elevated, Administrators deny-only) from NT 6 on, the full one before.
ProcessToken logonToken(const Profile& profile, std::string sid, std::string domain, std::string userName,
                        bool administrator);

// The token this process was started with, nullopt when its parent gave it none (then it is the profile user's).
const std::optional<ProcessToken>& inheritedProcessToken();
// This process's token: the inherited one, else the profile user's of the current machine.
ProcessToken currentProcessToken();
// The profile as this process sees it: the user, elevation and Administrators membership follow the inherited
// token when there is one.
void applyProcessToken(Profile& profile);

// The token's environment text and back; nullopt for a text that is not one.
std::string formatProcessToken(const ProcessToken& token);
std::optional<ProcessToken> parseProcessToken(std::string_view text);

// The window state the parent asked this program's first window to take (STARTF_USESHOWWINDOW), nullopt when it
// asked for none.
std::optional<int> startupShowWindow();

// The raw command line the parent started this program with, as GetCommandLine gives it (UTF-8; the program
// part included, quotes and blanks as written), nullopt when it was not started by a program of the machine (a
// host shell). Its text in the inherited environment is overwritten once read, so that no password of it stays
// readable there.
const std::optional<std::string>& startupCommandLine();

}  // namespace platform::machine
