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

// A folder tree over the machine's drives; children are read when a node is expanded.
class ShellTree : public QTreeWidget {
 public:
  explicit ShellTree(QWidget* parent = nullptr);
  // Selects the folder (expanding its ancestors); false when it does not exist (selection unchanged).
  bool selectFolder(std::string_view path);
  std::string selectedFolder() const;  // empty when nothing is selected
  void reload();

 private:
  void fill(QTreeWidgetItem* item);
};

}  // namespace platform::ui::qt
