#include "platform/machine/shell_application.h"

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {
namespace {

constexpr uint16_t kPinStartMenu = 5381, kUnpinStartMenu = 5382, kPinTaskbar = 5386, kUnpinTaskbar = 5387;

struct Language {
  uint16_t id;
  const char* locale;
  const char* open;
  const char* texts[4];  // 5381, 5382, 5386, 5387
};

// Explorer's texts of the pin verbs in the languages we carry.
const Language kLanguages[] = {
    {1033, "en-US", "&Open", {"Pin to Start Men&u", "Unpin from Start Men&u", "Pin to Tas&kbar", "Unpin from Tas&kbar"}},
    {1031, "de-DE", "\xD6&ffnen",
     {"An Startmen\xFC &anheften", "Vom Startmen\xFC l\xF6&sen", "An &Taskleiste anheften", "Von &Taskleiste l\xF6sen"}},
    {1036, "fr-FR", "&Ouvrir",
     {"\xC9pingler au menu &D\xE9marrer", "D\xE9tacher du menu &D\xE9marrer", "\xC9pingler \xE0 la barre des &t\xE2\x63hes",
      "D\xE9tacher de la barre des &t\xE2\x63hes"}},
};

const Language& languageOf(uint16_t id) {
  for (const auto& l : kLanguages)
    if (l.id == id) return l;
  return kLanguages[0];
}

// Locale folder names of the languages Windows ships most.
std::string localeName(uint16_t id) {
  switch (id) {
    case 1031: return "de-DE";
    case 1036: return "fr-FR";
    case 1034: case 3082: return "es-ES";
    case 1040: return "it-IT";
    case 1041: return "ja-JP";
    case 1043: return "nl-NL";
    case 1046: return "pt-BR";
    case 2057: return "en-GB";
    default: return "en-US";
  }
}

bool isFile(const std::string& path) {
  const uint32_t a = GetFileAttributes(path);
  return a != kInvalidFileAttributes && !(a & kFileAttributeDirectory);
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && text::AnsiSameText(s.substr(s.size() - tail.size()), tail);
}

std::string withoutExtension(std::string name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The program an item stands for: itself, or a shortcut's target; empty for anything else.
std::string programOf(const std::string& item) {
  std::string target = item;
  if (endsWith(item, ".lnk")) {
    auto link = loadShellLink(item);
    if (!link) return {};
    target = link->target;
  }
  return endsWith(target, ".exe") && isFile(target) ? target : std::string();
}

// The shortcuts in a pinned-item folder that point at `program`.
std::vector<std::string> pinnedShortcutsTo(const std::string& folder, const std::string& program) {
  std::vector<std::string> found;
  FindData d;
  FindHandle h = FindFirstFile(folder + "\\*.lnk", &d);
  if (h == kInvalidHandleValue) return found;
  do {
    const std::string path = folder + "\\" + d.fileName;
    auto link = loadShellLink(path);
    if (link && text::AnsiSameText(link->target, program)) found.push_back(path);
  } while (FindNextFile(h, &d));
  FindClose(h);
  return found;
}

// The verb texts the shell shows: the language file of the system's language (NT 6 on), else shell32.dll.
std::optional<std::string> verbText(uint16_t id) {
  const Profile p = currentProfile();
  const std::string file = p.os.major >= 6 ? p.windowsFolder + "\\System32\\" + localeName(p.languageId) + "\\shell32.dll.mui"
                                           : p.windowsFolder + "\\System32\\shell32.dll";
  auto host = resolveWindowsPath(file);
  if (!host) return std::nullopt;
  return readStringResource(*host, id);
}

}  // namespace

std::string pinnedItemsFolder(bool taskbar) {
  std::string appData;
  SHGetFolderPath(kCsidlAppData, &appData);
  return appData + "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\" + (taskbar ? "TaskBar" : "StartMenu");
}

bool ShellVerb::DoIt() const {
  const bool taskbar = kind == ShellVerbKind::PinTaskbar || kind == ShellVerbKind::UnpinTaskbar;
  const std::string folder = pinnedItemsFolder(taskbar);
  const std::string program = programOf(item);
  switch (kind) {
    case ShellVerbKind::Open: return !program.empty();
    case ShellVerbKind::PinStartMenu:
    case ShellVerbKind::PinTaskbar: {
      if (program.empty()) return false;
      const uint32_t made = SHCreateDirectoryEx(folder);
      if (made != 0 && made != 183) return false;
      const std::string name = item.substr(item.rfind('\\') + 1);
      const std::string pinned = folder + "\\" + withoutExtension(name) + ".lnk";
      if (endsWith(item, ".lnk")) return CopyFile(item, pinned, false);
      ShellLink link;
      link.target = program;
      link.workingDirectory = program.substr(0, program.rfind('\\'));
      return saveShellLink(pinned, link);
    }
    case ShellVerbKind::UnpinStartMenu:
    case ShellVerbKind::UnpinTaskbar: {
      bool removed = false;
      for (const auto& pinned : pinnedShortcutsTo(folder, program)) removed = DeleteFile(pinned) || removed;
      return removed;
    }
  }
  return false;
}

std::vector<ShellVerb> ShellFolderItem::Verbs() const {
  std::vector<ShellVerb> verbs;
  if (!isFile(path_)) return verbs;
  const Profile p = currentProfile();
  verbs.push_back({languageOf(p.languageId).open, ShellVerbKind::Open, path_});
  const std::string program = programOf(path_);
  if (program.empty()) return verbs;
  const int version = p.os.major * 100 + p.os.minor;
  auto add = [&](bool taskbar) {
    const bool pinned = !pinnedShortcutsTo(pinnedItemsFolder(taskbar), program).empty();
    const uint16_t id = taskbar ? (pinned ? kUnpinTaskbar : kPinTaskbar) : (pinned ? kUnpinStartMenu : kPinStartMenu);
    const ShellVerbKind kind = taskbar ? (pinned ? ShellVerbKind::UnpinTaskbar : ShellVerbKind::PinTaskbar)
                                       : (pinned ? ShellVerbKind::UnpinStartMenu : ShellVerbKind::PinStartMenu);
    if (auto text = verbText(id)) verbs.push_back({*text, kind, path_});
  };
  if (p.os.platformId == 2 && version >= 501 && version <= 601) add(false);
  if (p.os.platformId == 2 && version >= 601) add(true);
  return verbs;
}

std::optional<ShellFolderItem> ShellFolder::ParseName(std::string_view name) const {
  const std::string path = path_ + "\\" + std::string(name);
  if (GetFileAttributes(path) == kInvalidFileAttributes) return std::nullopt;
  return ShellFolderItem(path);
}

std::optional<ShellFolder> ShellApplication::Namespace(std::string_view folder) const {
  const uint32_t a = GetFileAttributes(folder);
  if (a == kInvalidFileAttributes || !(a & kFileAttributeDirectory)) return std::nullopt;
  return ShellFolder(std::string(folder));
}

ShellStrings shellStringTable(uint16_t languageId) {
  const Language& l = languageOf(languageId);
  ShellStrings s;
  s.locale = localeName(languageId);
  const uint16_t ids[4] = {kPinStartMenu, kUnpinStartMenu, kPinTaskbar, kUnpinTaskbar};
  for (int i = 0; i < 4; ++i) s.table.emplace_back(ids[i], l.texts[i]);
  return s;
}

}  // namespace platform::machine
