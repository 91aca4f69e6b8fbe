// The emulated machine's folders as the shell controls and the folder picker show them: drives, then folders
// below them, read lazily through platform/machine (Windows paths in Windows-1252).
#pragma once

#include <QTreeWidget>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::qt {

struct ShellEntry {
  std::string name;  // Windows-1252
  bool folder = false;
};

std::vector<std::string> MachineDriveRoots();                    // "C:\", "D:\" ...
std::vector<ShellEntry> FolderEntries(std::string_view folder);  // sorted, folders first; hidden entries left out
bool IsExistingFolder(std::string_view path);
std::string JoinWindowsPath(std::string_view folder, std::string_view name);
// "C:\a\b\" -> "C:\a\b"; a drive root stays "C:\".
std::string WithoutTrailingBackslash(std::string_view path);

// The drive's name as the shell shows it: "System (C:)", "Local Disk (C:)", "CD Drive (D:)" ...
std::string DriveDisplayName(char letter);
// The first free name of a new folder in `folder`: "New folder", then "New folder (2)", "New folder (3)" ...
std::string NewFolderName(std::string_view folder);

// A folder tree of the machine; children are read when a node is expanded. `Roots::Drives`: the drives at the
// top ("C:"); `Roots::Desktop`: the shell's name space as the folder browser shows it, the Desktop at the top
// with Computer (the drives by their display names) and then the Desktop folder's own sub-folders below it.
class ShellTree : public QTreeWidget {
 public:
  enum class Roots { Drives, Desktop };
  explicit ShellTree(QWidget* parent = nullptr, Roots roots = Roots::Drives);
  // Selects the folder (expanding its ancestors); false when it does not exist (selection unchanged).
  bool selectFolder(std::string_view path);
  // The selected item's folder; empty when nothing or no file-system folder (Computer) is selected.
  std::string selectedFolder() const;
  void reload();
  // Makes a new folder ("New folder", "New folder (2)" ...) in the selected folder, selects it and starts
  // editing its name; renaming it renames the folder. Nullptr when no folder is selected or it cannot be made.
  QTreeWidgetItem* makeNewFolder();

 private:
  void fill(QTreeWidgetItem* item);
  QTreeWidgetItem* addFolder(QTreeWidgetItem* parent, const std::string& name, const std::string& path);
  void renamed(QTreeWidgetItem* item);
  std::vector<QTreeWidgetItem*> anchors() const;  // the items whose paths the selection walk starts from
  Roots roots_;
  bool renaming_ = false;
};

}  // namespace platform::ui::qt
