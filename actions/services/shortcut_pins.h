// Taskbar, Start-menu and Start-screen pins of shortcuts, and the two shortcut properties Windows reads for them
// (application identity, the not-newly-installed mark). Pinning runs the shell's own pin verbs, found by their
// localized texts (platform/machine/shell_application.h); the Start screen gets a copy of the shortcut in its
// folder. No operation reports an error: a failure ends the operation or its step silently.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace actions {

// Called for every shell verb examined: its text, 1-based index, 0 and the number of verbs.
using PinProgress = std::function<void(const std::string& verb, int position, int min, int max)>;

// Stores AppId as the shortcut's application identity / marks it as not newly installed; nothing when the
// shortcut does not exist or cannot be read or written.
void SetShortcutAppId(std::string_view shortcut, std::string_view appId);
void MarkShortcutNotNew(std::string_view shortcut);

// Pins (Pin true) or unpins File on the flagged places; AltFile (may be empty) is the shortcut to act through when
// File offers no suitable verb, after which the pinned item carries File's name.
void PinShortcut(const std::string& file, const std::string& altFile, bool taskbar, bool startMenu, bool startScreen,
                 bool pin, const PinProgress& progress = nullptr);

// The shortcut lists of a pin pass: (shortcut, application identity) pairs, shortcuts not to be announced as
// newly installed, and the pins this run asks for and those the previous installation made, each entry
// "<shortcut>|<letters 7, 8, X>|<shortcut to act through>".
struct ShortcutPinLists {
  std::vector<std::pair<std::string, std::string>> appIds;
  std::vector<std::string> notNew;
  std::vector<std::string> requested;
  std::vector<std::string> recorded;
};

// One pin pass: the lists' application identities and not-new marks set, then every entry of `pins` whose
// letters are not empty pinned (Pin true) or unpinned on the taskbar ("7"), the Start menu ("X") and the Start
// screen ("8").
void ApplyShortcutPins(const ShortcutPinLists& lists, const std::vector<std::string>& pins, bool pin,
                       const PinProgress& progress = nullptr);

// VerbText is one of the localized texts of the wanted verb (ignoring case, then also ignoring "&" marks).
bool IsPinVerb(std::string_view verbText, bool pin, bool taskbar);
// The localized texts of one verb: sorted, without duplicates.
std::vector<std::string> GetLocalizedPinVerbs(bool pin, bool taskbar);

// <AppData>\Microsoft\Internet Explorer\Quick Launch\ from the user's Shell Folders; empty when missing.
std::string GetQuickLaunchFolder();
// The system folder with a trailing backslash.
std::string GetSystemFolderPath();
// String resource Id of a library file (at most 260 characters); empty when missing.
std::string LoadModuleString(std::string_view module, int id);

}  // namespace actions
