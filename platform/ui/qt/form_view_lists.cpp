// Combo boxes, list boxes, check lists, and the file and shell controls on screen.
#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createLists([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                       QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
    case Kind::Combo:
    case Kind::ShellCombo: {
      auto* b = new QComboBox(parent);
      QObject::connect(b, &QComboBox::activated, b, [this, raw, b](int index) {
        if (raw->kind == Kind::ShellCombo) {
          write(*raw, "Path", ToAnsi(b->itemData(index).toString()));
          fire(*raw, "OnChange");
          return;
        }
        write(*raw, "ItemIndex", std::to_string(index));
        write(*raw, "Text", ToAnsi(b->itemText(index)));
        if (raw->c->is("TDriveComboBox") && index >= 0 && static_cast<std::size_t>(index) < raw->rowPaths.size())
          write(*raw, "Drive", raw->rowPaths[static_cast<std::size_t>(index)].substr(0, 1));
        fire(*raw, "OnClick");
        fire(*raw, "OnSelect");
        fire(*raw, "OnChange");
      });
      w = b;
      break;
    }
    case Kind::List:
    case Kind::CheckList:
    case Kind::ShellList: {
      auto* l = new QListWidget(parent);
      QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, raw, l] {
        if (updating) return;
        if (raw->kind == Kind::ShellList) {
          fire(*raw, "OnChange");
          return;
        }
        write(*raw, "ItemIndex", std::to_string(l->currentRow()));
        {
          Writing guard(*raw);
          for (int i = 0; i < l->count(); ++i) {
            try {
              raw->c->set_item_selected(static_cast<std::size_t>(i), l->item(i)->isSelected());
            } catch (...) {
            }
          }
        }
        fire(*raw, "OnClick");
        if (raw->c->is("TFileListBox")) fire(*raw, "OnChange");
      });
      if (c.is("TDirectoryListBox")) {
        QObject::connect(l, &QListWidget::itemActivated, l, [this, raw, l](QListWidgetItem* item) {
          auto row = static_cast<std::size_t>(l->row(item));
          if (row >= raw->rowPaths.size()) return;
          write(*raw, "Directory", raw->rowPaths[row]);
          {
            Updating guard(*this);
            sync(*raw, "Directory");
          }
          fire(*raw, "OnChange");
        });
      }
      if (k == Kind::CheckList) {
        QObject::connect(l, &QListWidget::itemChanged, l, [this, raw, l](QListWidgetItem* item) {
          if (updating) return;
          int row = l->row(item);
          bool checked = item->checkState() != Qt::Unchecked;
          if (raw->c->item_checked(static_cast<std::size_t>(row)) == checked) return;
          {
            Writing guard(*raw);
            raw->c->set_item_checked(static_cast<std::size_t>(row), checked);
          }
          fire(*raw, "OnClickCheck");
        });
      }
      if (k == Kind::ShellList) {
        QObject::connect(l, &QListWidget::itemActivated, l, [this, raw](QListWidgetItem* item) {
          if (!item->data(Qt::UserRole + 2).toBool()) return;  // a file
          write(*raw, "Path", ToAnsi(item->data(Qt::UserRole + 1).toString()));
          { Updating guard(*this); fillShellList(*raw); }
          fire(*raw, "OnFolderChanged");
        });
      }
      w = l;
      break;
    }
    case Kind::ShellTree: {
      auto* t = new ShellTree(parent);
      QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, raw, t](QTreeWidgetItem*) {
        if (updating) return;
        write(*raw, "Path", t->selectedFolder());
        fire(*raw, "OnChange");
      });
      w = t;
      break;
    }
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncLists(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
    case Kind::Combo: {
      auto* b = static_cast<QComboBox*>(p.w);
      if (c.is("TDriveComboBox") && is("Drive")) {
        fillFileControl(p);
        all = true;
      }
      if (is("Style")) {
        std::string style = Prop(c, "Style");
        b->setEditable(!(style == "csDropDownList" || style == "csOwnerDrawFixed" || style == "csOwnerDrawVariable"));
      }
      if (is("Items")) {
        b->clear();
        for (const auto& item : c.strings("Items")) b->addItem(FromAnsi(item));
      }
      if (is("Items") || is("ItemIndex") || is("Text") || is("Style")) {
        int index = Int(c, "ItemIndex");
        QString text = Text(c, "Text");
        if (property == "Text" || (index < 0 && b->isEditable())) {
          int found = b->findText(text);
          b->setCurrentIndex(found);
          if (b->isEditable()) b->setEditText(text);
        } else {
          b->setCurrentIndex(index < b->count() ? index : -1);
        }
        if (b->isEditable() && all && index < 0) b->setEditText(text);
      }
      if (b->isEditable() && b->lineEdit() && !b->lineEdit()->property("qelHooked").toBool()) {
        b->lineEdit()->setProperty("qelHooked", true);
        Peer* raw = &p;
        QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [this, raw](const QString& t) {
          write(*raw, "Text", ToAnsi(t));
          fire(*raw, "OnChange");
        });
      }
      break;
    }
    case Kind::ShellCombo: {
      auto* b = static_cast<QComboBox*>(p.w);
      if (is("Path")) {
        b->clear();
        std::string path = WithoutTrailingBackslash(Prop(c, "Path"));
        bool listed = false;
        for (const auto& root : MachineDriveRoots()) {
          b->addItem(FromAnsi(root), FromAnsi(root));
          if (platform::text::AnsiSameText(root, path)) listed = true;
        }
        if (!path.empty() && !listed) b->addItem(FromAnsi(path), FromAnsi(path));
        b->setCurrentIndex(b->findData(FromAnsi(path)));
      }
      break;
    }
    case Kind::List:
    case Kind::CheckList: {
      auto* l = static_cast<QListWidget*>(p.w);
      bool listed = (c.is("TDirectoryListBox") && is("Directory")) ||
                    (c.is("TFileListBox") && (is("Directory") || is("Mask")));
      if (listed) {
        fillFileControl(p);
        all = true;  // the items were replaced: show them all
      }
      if (is("MultiSelect") || is("ExtendedSelect")) {
        bool multi = c.has_property("MultiSelect") && Bool(c, "MultiSelect");
        l->setSelectionMode(!multi ? QAbstractItemView::SingleSelection
                                   : Bool(c, "ExtendedSelect") ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::MultiSelection);
      }
      if (is("Items") || is("Checked") || is("Selected") || is("ItemIndex")) {
        const auto& items = c.strings("Items");
        if (is("Items") || l->count() != static_cast<int>(items.size())) {
          l->clear();
          for (const auto& item : items) l->addItem(FromAnsi(item));
        }
        for (int i = 0; i < l->count(); ++i) {
          QListWidgetItem* item = l->item(i);
          if (p.kind == Kind::CheckList) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(c.item_checked(static_cast<std::size_t>(i)) ? Qt::Checked : Qt::Unchecked);
          }
        }
        int index = Int(c, "ItemIndex");
        l->setCurrentRow(index >= 0 && index < l->count() ? index : -1);
        if (index < 0) l->clearSelection();
        if (c.has_property("MultiSelect") && Bool(c, "MultiSelect"))
          for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(c.item_selected(static_cast<std::size_t>(i)) || i == index);
      }
      break;
    }
    case Kind::ShellList:
      if (is("Path")) fillShellList(p);
      break;
    case Kind::ShellTree:
      if (is("Path")) {
        auto* t = static_cast<ShellTree*>(p.w);
        std::string path = Prop(c, "Path");
        if (path.empty()) t->setCurrentItem(nullptr);
        else t->selectFolder(path);
      }
      break;
    default: break;
  }
}

// The file controls list the machine's drives, folders and files into their own Items (the model then holds
// what the user sees); rowPaths keeps each row's full path.
void QtFormView::Impl::fillFileControl(Peer& p) {
  Component& c = *p.c;
  std::vector<std::string> items;
  p.rowPaths.clear();
  int index = -1;
  if (c.is("TDriveComboBox")) {
    std::string drive = platform::text::AnsiUpperCase(Prop(c, "Drive").substr(0, 1));
    for (const std::string& root : MachineDriveRoots()) {
      if (root.substr(0, 1) == drive) index = static_cast<int>(items.size());
      items.push_back(platform::text::AnsiLowerCase(root.substr(0, 2)));
      p.rowPaths.push_back(root);
    }
  } else if (c.is("TDirectoryListBox")) {
    std::string dir = WithoutTrailingBackslash(Prop(c, "Directory"));
    if (IsExistingFolder(dir)) {
      // Shown in the disk's spelling with an upper-case drive letter.
      std::string spelled = platform::machine::GetLongPathName(dir);
      if (!spelled.empty()) dir = WithoutTrailingBackslash(spelled);
      if (dir.size() >= 2 && dir[1] == ':') dir[0] = platform::text::AnsiUpperChar(dir[0]);
      // The folder's ancestors from the root down, the folder itself, then its sub-folders, indented by level.
      std::vector<std::string> chain;
      for (std::string d = dir;; d = d.substr(0, d.rfind('\\'))) {
        chain.insert(chain.begin(), WithoutTrailingBackslash(d));
        if (d.size() <= 3 || d.rfind('\\') == std::string::npos || d.rfind('\\') < 2) break;
      }
      for (std::size_t i = 0; i < chain.size(); ++i) {
        std::string name = i == 0 ? chain[i] : chain[i].substr(chain[i].rfind('\\') + 1);
        items.push_back(std::string(i * 2, ' ') + name);
        p.rowPaths.push_back(chain[i]);
      }
      index = static_cast<int>(items.size()) - 1;
      for (const ShellEntry& e : FolderEntries(dir))
        if (e.folder) {
          items.push_back(std::string(chain.size() * 2, ' ') + e.name);
          p.rowPaths.push_back(JoinWindowsPath(dir, e.name));
        }
    }
  } else {
    std::string dir = Prop(c, "Directory");
    std::string masks = Prop(c, "Mask");
    if (masks.empty()) masks = "*.*";
    if (IsExistingFolder(dir))
      for (const ShellEntry& e : FolderEntries(dir)) {
        if (e.folder) continue;
        bool match = false;
        for (std::size_t i = 0; i <= masks.size() && !match;) {
          std::size_t j = masks.find(';', i);
          if (j == std::string::npos) j = masks.size();
          std::string mask = masks.substr(i, j - i);
          if (!mask.empty() && platform::machine::matchesWindowsMask(e.name, mask)) match = true;
          i = j + 1;
        }
        if (!match) continue;
        items.push_back(e.name);
        p.rowPaths.push_back(JoinWindowsPath(dir, e.name));
      }
  }
  Writing guard(p);
  try {
    c.set_strings("Items", items);
    c.set_integer("ItemIndex", index);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

void QtFormView::Impl::fillShellList(Peer& p) {
  auto* l = static_cast<QListWidget*>(p.w);
  l->clear();
  std::string folder = Prop(*p.c, "Path");
  if (folder.empty()) return;
  for (const ShellEntry& e : FolderEntries(folder)) {
    auto* item = new QListWidgetItem(FromAnsi(e.name), l);
    item->setData(Qt::UserRole + 1, FromAnsi(JoinWindowsPath(folder, e.name)));
    item->setData(Qt::UserRole + 2, e.folder);
  }
}

std::string QtFormView::shellListSelection(const Component& list) const {
  Peer& p = impl_->require(list, {Kind::ShellList});
  auto* l = static_cast<QListWidget*>(p.w);
  QListWidgetItem* item = l->currentItem();
  return item ? ToAnsi(item->data(Qt::UserRole + 1).toString()) : std::string();
}

}  // namespace platform::ui::qt
