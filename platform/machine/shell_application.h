// The shell's automation object ("Shell.Application") as far as programs use it on the machine: a folder by
// path (Namespace), an item of it by name (ParseName), the item's context-menu verbs (Verbs) and running one
// (DoIt). The verbs that matter are the pin verbs of Explorer:
//
// - Their texts are the string resources 5381 (pin to the Start menu), 5382 (unpin from it), 5386 (pin to the
//   taskbar) and 5387 (unpin from it) of System32\<locale>\shell32.dll.mui for the profile's language (NT 6 and
//   later) or of System32\shell32.dll (before), which `machine init` writes (`shellStringTable`).
// - Programs (.exe) and shortcuts to an existing program offer them; other items offer only "Open". The Start
//   menu verbs exist from Windows XP to Windows 7 (5.1 to 6.1), the taskbar verbs from Windows 7 (6.1) on.
// - An item counts as pinned when User Pinned\TaskBar (or StartMenu) under the user's Quick Launch folder holds
//   a shortcut to the same program; then the unpin verb is offered instead of the pin verb.
// - Pinning writes "<item name without extension>.lnk" there (a copy of the shortcut, or a new shortcut to the
//   program); unpinning deletes every pinned shortcut to the same program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::machine {

enum class ShellVerbKind { Open, PinStartMenu, UnpinStartMenu, PinTaskbar, UnpinTaskbar };

struct ShellVerb {
  std::string name;  // the menu text, with its accelerator mark
  ShellVerbKind kind = ShellVerbKind::Open;
  std::string item;  // the item's full Windows path
  // Runs the verb; false when it could not (the item or the pinned-item folder is gone).
  bool DoIt() const;
};

class ShellFolderItem {
 public:
  explicit ShellFolderItem(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  std::vector<ShellVerb> Verbs() const;

 private:
  std::string path_;
};

class ShellFolder {
 public:
  explicit ShellFolder(std::string path) : path_(std::move(path)) {}
  // The item of that name, or nothing when the folder holds none.
  std::optional<ShellFolderItem> ParseName(std::string_view name) const;

 private:
  std::string path_;
};

class ShellApplication {
 public:
  // The folder of a full Windows path (without a trailing backslash), or nothing when it is not a folder.
  std::optional<ShellFolder> Namespace(std::string_view folder) const;
};

// The user's pinned-item folders: <Quick Launch>\User Pinned\TaskBar and ...\StartMenu (no trailing backslash).
std::string pinnedItemsFolder(bool taskbar);

// The shell's strings for a language: the locale folder name ("en-US") and the string resources 5381, 5382, 5386,
// 5387 in Windows-1252. Languages without texts of their own get English texts in their locale's folder.
struct ShellStrings {
  std::string locale;
  std::vector<std::pair<uint16_t, std::string>> table;
};
ShellStrings shellStringTable(uint16_t languageId);

}  // namespace platform::machine
