#include "platform/ui/qt/shell_folders.h"

#include <QStyle>
#include <algorithm>

#include "platform/machine/file_system.h"
#include "platform/machine/shell_folders.h"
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

std::string DesktopFolder() {
  std::string path;
  return m::SHGetFolderPath(m::kCsidlDesktopDirectory, &path) == m::kSOk ? path : std::string();
}

// Characters no file name may hold.
bool ValidFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}
}  // namespace

std::string DriveDisplayName(char letter) {
  std::string kind = "Local Disk";
  if (auto ns = m::currentFileNamespace()) {
    const m::DriveTable table = ns->drives();
    for (const m::Drive& d : table.drives()) {
      if (d.letter != letter) continue;
      if (!d.label.empty()) kind = d.label;
      else if (d.type == m::DriveType::CdRom) kind = "CD Drive";
      else if (d.type == m::DriveType::Removable) kind = "Removable Disk";
      else if (d.type == m::DriveType::Remote) kind = "Network Drive";
    }
  }
  return kind + " (" + std::string(1, letter) + ":)";
}

std::string NewFolderName(std::string_view folder) {
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? "New folder" : "New folder (" + std::to_string(n) + ")";
    if (m::GetFileAttributes(JoinWindowsPath(folder, name)) == m::kInvalidFileAttributes) return name;
  }
}

ShellTree::ShellTree(QWidget* parent, Roots roots) : QTreeWidget(parent), roots_(roots) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // names change only through makeNewFolder's edit
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fill(item); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { renamed(item); });
  reload();
}

QTreeWidgetItem* ShellTree::addFolder(QTreeWidgetItem* parent, const std::string& name, const std::string& path) {
  auto* item = parent ? new QTreeWidgetItem(parent, QStringList(FromAnsi(name)))
                      : new QTreeWidgetItem(this, QStringList(FromAnsi(name)));
  if (roots_ == Roots::Desktop) item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  item->setData(0, kPathRole, FromAnsi(path));
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void ShellTree::reload() {
  clear();
  if (roots_ == Roots::Drives) {
    for (const std::string& root : MachineDriveRoots()) addFolder(nullptr, root.substr(0, 2), root);
    return;
  }
  // The Desktop: Computer with the drives first, then the Desktop folder's own sub-folders.
  const std::string desktop = DesktopFolder();
  auto* top = addFolder(nullptr, "Desktop", IsExistingFolder(desktop) ? desktop : std::string());
  top->setIcon(0, style()->standardIcon(QStyle::SP_DesktopIcon));
  top->setData(0, kFilledRole, true);
  auto* computer = new QTreeWidgetItem(top, QStringList(QStringLiteral("Computer")));
  computer->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
  computer->setData(0, kFilledRole, true);
  for (const std::string& root : MachineDriveRoots()) {
    const std::uint32_t type = m::GetDriveType(root);
    QTreeWidgetItem* drive = addFolder(computer, DriveDisplayName(root[0]), root);
    drive->setIcon(0, style()->standardIcon(type == static_cast<std::uint32_t>(m::DriveType::CdRom) ? QStyle::SP_DriveCDIcon : QStyle::SP_DriveHDIcon));
  }
  if (IsExistingFolder(desktop))
    for (const ShellEntry& e : FolderEntries(desktop))
      if (e.folder) addFolder(top, e.name, JoinWindowsPath(desktop, e.name));
  top->setExpanded(true);
}

void ShellTree::fill(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  std::string path = ItemPath(item);
  bool any = false;
  for (const ShellEntry& e : FolderEntries(path)) {
    if (!e.folder) continue;
    addFolder(item, e.name, JoinWindowsPath(path, e.name));
    any = true;
  }
  if (!any) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

std::vector<QTreeWidgetItem*> ShellTree::anchors() const {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    if (roots_ == Roots::Drives) {
      out.push_back(top);
      continue;
    }
    // The Desktop's own folders first, then the drives under Computer.
    out.push_back(top);
    for (int c = 0; c < top->childCount(); ++c)
      if (ItemPath(top->child(c)).empty())
        for (int d = 0; d < top->child(c)->childCount(); ++d) out.push_back(top->child(c)->child(d));
  }
  return out;
}

bool ShellTree::selectFolder(std::string_view path) {
  std::string target = WithoutTrailingBackslash(path);
  if (!IsExistingFolder(target)) return false;
  std::string wanted = platform::text::AnsiUpperCase(target);
  QTreeWidgetItem* found = nullptr;
  // Walk down from the anchor whose path starts the target.
  for (QTreeWidgetItem* anchor : anchors()) {
    if (found) break;
    QTreeWidgetItem* item = anchor;
    while (item) {
      if (ItemPath(item).empty()) break;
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
        if (cp.empty()) continue;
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
  return item && !ItemPath(item).empty() ? WithoutTrailingBackslash(ItemPath(item)) : std::string();
}

QTreeWidgetItem* ShellTree::makeNewFolder() {
  QTreeWidgetItem* parent = currentItem();
  const std::string folder = parent ? ItemPath(parent) : std::string();
  if (folder.empty() || !IsExistingFolder(folder)) return nullptr;
  const std::string name = NewFolderName(folder);
  const std::string path = JoinWindowsPath(folder, name);
  if (!m::CreateDirectory(path)) return nullptr;
  fill(parent);  // the new folder is listed now if the parent was not read yet
  QTreeWidgetItem* item = nullptr;
  for (int c = 0; c < parent->childCount() && !item; ++c)
    if (platform::text::AnsiSameText(ItemPath(parent->child(c)), path)) item = parent->child(c);
  renaming_ = true;
  if (!item) item = addFolder(parent, name, path);
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  item->setData(0, kFilledRole, true);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  renaming_ = false;
  parent->setExpanded(true);
  setCurrentItem(item);
  scrollToItem(item);
  editItem(item, 0);
  return item;
}

// A new folder's name was edited: the folder takes the new name, or the item its folder's name back.
void ShellTree::renamed(QTreeWidgetItem* item) {
  if (renaming_ || !(item->flags() & Qt::ItemIsEditable)) return;
  const std::string path = ItemPath(item);
  const std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return;
  const std::string old_name = path.substr(cut + 1);
  std::string name = ToAnsi(item->text(0));
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();  // as Windows trims them
  renaming_ = true;
  if (name != old_name) {
    const std::string target = path.substr(0, cut + 1) + name;
    if (ValidFileName(name) && m::MoveFile(path, target)) item->setData(0, kPathRole, FromAnsi(target));
    else name = old_name;
  }
  item->setText(0, FromAnsi(name));
  renaming_ = false;
}

}  // namespace platform::ui::qt
