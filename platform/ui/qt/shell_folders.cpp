#include "platform/ui/qt/shell_folders.h"

#include <algorithm>

#include "platform/machine/file_system.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/qt/qt_convert.h"

namespace platform::ui::qt {

namespace m = platform::machine;

std::vector<std::string> MachineDriveRoots() {
  std::vector<std::string> out;
  auto ns = m::currentFileNamespace();
  if (!ns) return out;
  const m::DriveTable table = ns->drives();
  for (const m::Drive& d : table.drives()) out.push_back(std::string(1, d.letter) + ":\\");
  return out;
}

std::string JoinWindowsPath(std::string_view folder, std::string_view name) {
  std::string p(folder);
  if (!p.empty() && p.back() != '\\') p += '\\';
  p += name;
  return p;
}

std::string WithoutTrailingBackslash(std::string_view path) {
  std::string p(path);
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  if (p.size() == 2 && p[1] == ':') p += '\\';
  return p;
}

bool IsExistingFolder(std::string_view path) {
  if (path.empty()) return false;
  std::uint32_t a = m::GetFileAttributes(path);
  return a != m::kInvalidFileAttributes && (a & m::kFileAttributeDirectory);
}

std::vector<ShellEntry> FolderEntries(std::string_view folder) {
  std::vector<ShellEntry> out;
  m::FindData data;
  m::FindHandle h = m::FindFirstFile(JoinWindowsPath(folder, "*"), &data);
  if (h == m::kInvalidHandleValue) return out;
  do {
    if (data.fileName == "." || data.fileName == "..") continue;
    if (data.attributes & (m::kFileAttributeHidden | m::kFileAttributeSystem)) continue;
    out.push_back({data.fileName, (data.attributes & m::kFileAttributeDirectory) != 0});
  } while (m::FindNextFile(h, &data));
  m::FindClose(h);
  std::stable_sort(out.begin(), out.end(), [](const ShellEntry& a, const ShellEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return platform::text::AnsiCompareText(a.name, b.name) < 0;
  });
  return out;
}

namespace {
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

std::string ItemPath(const QTreeWidgetItem* item) { return ToAnsi(item->data(0, kPathRole).toString()); }
}  // namespace

ShellTree::ShellTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fill(item); });
  reload();
}

void ShellTree::reload() {
  clear();
  for (const std::string& root : MachineDriveRoots()) {
    auto* item = new QTreeWidgetItem(this, QStringList(FromAnsi(root.substr(0, 2))));
    item->setData(0, kPathRole, FromAnsi(root));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

void ShellTree::fill(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  std::string path = ItemPath(item);
  bool any = false;
  for (const ShellEntry& e : FolderEntries(path)) {
    if (!e.folder) continue;
    auto* child = new QTreeWidgetItem(item, QStringList(FromAnsi(e.name)));
    child->setData(0, kPathRole, FromAnsi(JoinWindowsPath(path, e.name)));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    any = true;
  }
  if (!any) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool ShellTree::selectFolder(std::string_view path) {
  std::string target = WithoutTrailingBackslash(path);
  if (!IsExistingFolder(target)) return false;
  std::string wanted = platform::text::AnsiUpperCase(target);
  QTreeWidgetItem* found = nullptr;
  // Walk down from the drive whose path starts the target.
  for (int i = 0; i < topLevelItemCount() && !found; ++i) {
    QTreeWidgetItem* item = topLevelItem(i);
    while (item) {
      std::string p = platform::text::AnsiUpperCase(WithoutTrailingBackslash(ItemPath(item)));
      if (p == wanted) {
        found = item;
        break;
      }
      std::string prefix = p.back() == '\\' ? p : p + "\\";
      if (wanted.compare(0, prefix.size(), prefix) != 0) break;
      fill(item);
      item->setExpanded(true);
      QTreeWidgetItem* next = nullptr;
      for (int c = 0; c < item->childCount() && !next; ++c) {
        std::string cp = platform::text::AnsiUpperCase(ItemPath(item->child(c)));
        if (wanted == cp || wanted.compare(0, cp.size() + 1, cp + "\\") == 0) next = item->child(c);
      }
      item = next;
    }
  }
  if (!found) return false;
  setCurrentItem(found);
  scrollToItem(found);
  return true;
}

std::string ShellTree::selectedFolder() const {
  QTreeWidgetItem* item = currentItem();
  return item ? WithoutTrailingBackslash(ItemPath(item)) : std::string();
}

}  // namespace platform::ui::qt
