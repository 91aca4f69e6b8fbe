#include "actions/services/shortcut_pins.h"

#include <algorithm>

#include "actions/services/system_info.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/link_properties.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_application.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace actions {
namespace {

namespace machine = platform::machine;

constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool exists(const std::string& path) {
  return !path.empty() && machine::GetFileAttributes(path) != machine::kInvalidFileAttributes;
}

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
std::string folderOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
std::string withoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string withoutAmpersands(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

// Loads a shortcut, changes it, saves it to the same file; nothing on any failure.
template <class Change>
void changeShortcut(std::string_view shortcut, Change&& change) {
  if (!exists(std::string(shortcut))) return;
  auto link = machine::loadShellLink(shortcut);
  if (!link || !change(*link)) return;
  machine::saveShellLink(shortcut, *link);
}

// Every "shell32.dll.mui" below the system folder, its language folders searched to any depth.
void findLanguageFiles(const std::string& folder, std::vector<std::string>& found) {
  machine::FindData d;
  machine::FindHandle h = machine::FindFirstFile(folder + "\\*", &d);
  if (h == machine::kInvalidHandleValue) return;
  std::vector<std::string> subfolders;
  do {
    if (d.fileName == "." || d.fileName == "..") continue;
    if (d.attributes & machine::kFileAttributeDirectory) subfolders.push_back(folder + "\\" + d.fileName);
    else if (platform::text::AnsiSameText(d.fileName, "shell32.dll.mui")) found.push_back(folder + "\\" + d.fileName);
  } while (machine::FindNextFile(h, &d));
  machine::FindClose(h);
  for (const auto& sub : subfolders) findLanguageFiles(sub, found);
}

// The pinned item of `name` in the pinned-item folder of a place gets the name made from `newName`.
void renamePinnedItem(bool taskbar, const std::string& name, const std::string& newName) {
  const std::string folder = GetQuickLaunchFolder() + "User Pinned\\" + (taskbar ? "TaskBar\\" : "StartMenu\\");
  machine::MoveFile(folder + withoutExtension(fileNameOf(name)) + ".lnk",
                    folder + withoutExtension(fileNameOf(newName)) + ".lnk");
}

}  // namespace

void SetShortcutAppId(std::string_view shortcut, std::string_view appId) {
  changeShortcut(shortcut, [&](machine::ShellLink& link) {
    return machine::setLinkTextProperty(link, machine::kAppUserModelFormat, machine::kAppUserModelIdProperty,
                                        appId.substr(0, 260));
  });
}

void MarkShortcutNotNew(std::string_view shortcut) {
  changeShortcut(shortcut, [](machine::ShellLink& link) {
    return machine::setLinkBoolProperty(link, machine::kAppUserModelFormat,
                                        machine::kAppUserModelExcludeFromNewProperty, true);
  });
}

std::string GetQuickLaunchFolder() {
  auto appData = machine::readRegistryText(machine::HKEY_CURRENT_USER, kShellFoldersKey, "AppData");
  if (!appData || appData->empty()) return {};
  std::string folder = *appData;
  if (folder.back() != '\\') folder += '\\';
  return folder + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

std::string GetSystemFolderPath() { return GetSpecialFolder(machine::kCsidlSystem); }

std::string LoadModuleString(std::string_view module, int id) {
  auto host = machine::resolveWindowsPath(module);
  if (!host || id < 0) return {};
  std::string text = machine::readStringResource(*host, uint32_t(id)).value_or("");
  return text.substr(0, std::min<size_t>(text.size(), 260));
}

std::vector<std::string> GetLocalizedPinVerbs(bool pin, bool taskbar) {
  std::vector<std::string> verbs;
  bool nt = false;
  int major = 0, minor = 0, servicePack = 0;
  QueryOSVersion(nt, major, minor, servicePack);
  const int id = taskbar ? (pin ? 5386 : 5387) : (pin ? 5381 : 5382);
  const std::string system = GetSystemFolderPath();
  if (major >= 6) {
    std::vector<std::string> files;
    if (!system.empty()) findLanguageFiles(system.substr(0, system.size() - 1), files);
    for (const auto& file : files)
      if (std::string text = LoadModuleString(file, id); !text.empty()) verbs.push_back(text);
  } else if (!taskbar) {
    if (std::string text = LoadModuleString(system + "shell32.dll", id); !text.empty()) verbs.push_back(text);
  }
  std::sort(verbs.begin(), verbs.end());
  verbs.erase(std::unique(verbs.begin(), verbs.end()), verbs.end());
  return verbs;
}

bool IsPinVerb(std::string_view verbText, bool pin, bool taskbar) {
  if (verbText.empty()) return false;
  const auto verbs = GetLocalizedPinVerbs(pin, taskbar);
  for (const auto& v : verbs)
    if (platform::text::AnsiCompareText(v, verbText) == 0) return true;
  const std::string bare = withoutAmpersands(verbText);
  for (const auto& v : verbs)
    if (platform::text::AnsiCompareText(withoutAmpersands(v), bare) == 0) return true;
  return false;
}

void ApplyShortcutPins(const ShortcutPinLists& lists, const std::vector<std::string>& pins, bool pin,
                       const PinProgress& progress) {
  for (const auto& [shortcut, appId] : lists.appIds) SetShortcutAppId(shortcut, appId);
  for (const auto& shortcut : lists.notNew) MarkShortcutNotNew(shortcut);
  for (const std::string& entry : pins) {
    const size_t first = entry.find('|');
    const std::string path = entry.substr(0, first);
    const std::string rest = first == std::string::npos ? std::string() : entry.substr(first + 1);
    const size_t second = rest.find('|');
    const std::string letters = rest.substr(0, second);
    const std::string altFile = second == std::string::npos ? std::string() : rest.substr(second + 1);
    if (letters.empty()) continue;
    auto has = [&](char letter) { return letters.find(letter) != std::string::npos; };
    PinShortcut(path, altFile, has('7'), has('X'), has('8'), pin, progress);
  }
}

void PinShortcut(const std::string& file, const std::string& altFile, bool taskbar, bool startMenu, bool startScreen,
                 bool pin, const PinProgress& progress) {
  if (!exists(file) && !exists(altFile)) return;
  try {
    bool nt = false;
    int major = 0, minor = 0, servicePack = 0;
    QueryOSVersion(nt, major, minor, servicePack);
    const int version = major * 100 + minor;
    bool taskbarDone = !taskbar || version < 601;
    bool startMenuDone = !startMenu || version < 501;
    bool startScreenDone = !startScreen || version < 602;

    if (!startScreenDone) {
      const std::string screen = GetStartScreenFolder();
      if (!screen.empty()) {
        const std::string folder = screen + withoutExtension(fileNameOf(file)) + "\\";
        if (pin) {
          machine::SHCreateDirectoryEx(folder);
          machine::CopyFile(file, folder + fileNameOf(file), false);
        } else {
          machine::DeleteFile(folder + fileNameOf(file));
          machine::RemoveDirectory(folder);
        }
      }
      startScreenDone = true;
    }
    if (taskbarDone && startMenuDone && startScreenDone) return;

    std::vector<machine::ShellVerb> verbs;
    if (auto folder = machine::ShellApplication().Namespace(folderOf(file)))
      if (auto item = folder->ParseName(fileNameOf(file))) verbs = item->Verbs();
    bool useAlt = verbs.empty() && exists(altFile);
    const int count = int(verbs.size());
    for (int i = 0; i < count && (!taskbarDone || !startMenuDone); ++i) {
      const machine::ShellVerb& verb = verbs[size_t(i)];
      if (progress) progress(verb.name, i + 1, 0, count);
      if (!startMenuDone && !verb.name.empty() && startMenu && IsPinVerb(verb.name, pin, false)) {
        verb.DoIt();
        startMenuDone = true;
      }
      if (!taskbarDone && !verb.name.empty() && taskbar && IsPinVerb(verb.name, pin, true)) {
        verb.DoIt();
        taskbarDone = true;
      }
    }
    if ((!taskbarDone || !startMenuDone) && exists(altFile)) useAlt = true;
    if (!useAlt) return;

    if (taskbarDone) taskbar = false;
    if (startMenuDone) startMenu = false;
    if (startScreenDone) startScreen = false;
    // The shell knows the pinned item under AltFile's name: rename it there for the call, and back after.
    if (!pin) {
      if (taskbar) renamePinnedItem(true, file, altFile);
      if (startMenu) renamePinnedItem(false, file, altFile);
    }
    PinShortcut(altFile, "", taskbar, startMenu, startScreen, pin, progress);
    if (pin) {
      if (taskbar) renamePinnedItem(true, altFile, file);
      if (startMenu) renamePinnedItem(false, altFile, file);
    }
  } catch (...) {
  }
}

}  // namespace actions
