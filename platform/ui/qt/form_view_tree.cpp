// The tree view on screen: the engine's nodes or the design's own.
#include "platform/ui/qt/form_view_impl.h"

#include <QStyle>
#include <QStyleOptionViewItem>

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createTree([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                      QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
    case Kind::Tree: {
      auto* t = new QTreeWidget(parent);
      t->setHeaderHidden(true);
      // Mouse input lands on the viewport: its releases are the tree's OnMouseUp.
      byWidget[t->viewport()] = raw;
      t->viewport()->installEventFilter(relay);
      QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, raw](QTreeWidgetItem* item) {
        TreeNodes* nodes = raw->nodes ? raw->nodes : raw->designed.get();
        if (updating || !nodes) return;
        auto it = raw->items.find(item);
        {
          Writing guard(*raw);
          nodes->select(it == raw->items.end() ? nullptr : it->second);
        }
        fire(*raw, "OnChange");
      });
      QObject::connect(t, &QTreeWidget::itemChanged, t, [this, raw](QTreeWidgetItem* item, int) {
        if (updating || !raw->nodes) return;
        auto it = raw->items.find(item);
        if (it == raw->items.end() || it->second->state < 0) return;
        int state = item->checkState(0) == Qt::Checked ? 2 : item->checkState(0) == Qt::PartiallyChecked ? 3 : 1;
        if (state == it->second->state) return;
        {
          Writing guard(*raw);
          raw->nodes->set_state(*it->second, state);
        }
        fire(*raw, "OnClick");
      });
      w = t;
      break;
    }
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncTree(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
    case Kind::Tree:
      if (is("Items.NodeData") || is("Items.Data")) showDesignedNodes(p);
      if (is("ReadOnly")) static_cast<QTreeWidget*>(p.w)->setEditTriggers(QAbstractItemView::NoEditTriggers);
      if (is("ShowLines") || is("ShowRoot")) static_cast<QTreeWidget*>(p.w)->setRootIsDecorated(Bool(c, "ShowRoot"));
      break;
    default: break;
  }
}

// The design's own nodes, shown while the engine has set none; data that does not decode shows no nodes.
void QtFormView::Impl::showDesignedNodes(Peer& p) {
  const Component& c = *p.c;
  const forms::FormValue* data = c.raw("Items.NodeData");
  if (!data) data = c.raw("Items.Data");
  p.designed.reset();
  if (data && data->kind == forms::FormValue::Kind::Binary) {
    try {
      auto designed = std::make_unique<TreeNodes>();
      std::function<void(TreeNode*, const std::vector<forms::DesignedTreeNode>&)> add =
          [&](TreeNode* parent, const std::vector<forms::DesignedTreeNode>& list) {
            for (const auto& n : list) add(&designed->add(parent, n.text), n.children);
          };
      add(nullptr, forms::DecodeTreeNodeData(data->bytes));
      p.designed = std::move(designed);
    } catch (const forms::TreeNodeDataError&) {
    }
  }
  if (!p.nodes) fillTree(p);
}

void QtFormView::Impl::fillTree(Peer& p) {
  auto* t = static_cast<QTreeWidget*>(p.w);
  Updating guard(*this);
  t->clear();
  p.items.clear();
  TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
  if (!nodes) return;
  std::function<void(QTreeWidgetItem*, const std::vector<std::unique_ptr<TreeNode>>&)> add =
      [&](QTreeWidgetItem* parent, const auto& list) {
        for (const auto& n : list) {
          auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
          p.items[item] = n.get();
          add(item, n->children);
        }
      };
  add(nullptr, nodes->roots());
  for (auto& [item, node] : p.items) showNode(item, *node);
  selectNode(p);
}

void QtFormView::Impl::showNode(QTreeWidgetItem* item, const TreeNode& n) {
  item->setText(0, FromAnsi(n.text));
  if (Peer* p = peerOfWidget(item->treeWidget())) {
    const bool pictured = n.image >= 0 && static_cast<std::size_t>(n.image) < p->images.size();
    item->setIcon(0, pictured ? QIcon(p->images[static_cast<std::size_t>(n.image)]) : QIcon());
  }
  if (n.state >= 0) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, n.state == 2 ? Qt::Checked : n.state == 3 ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  item->setExpanded(n.expanded);
}

void QtFormView::Impl::selectNode(Peer& p) {
  auto* t = static_cast<QTreeWidget*>(p.w);
  TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
  QTreeWidgetItem* target = nullptr;
  for (auto& [item, node] : p.items)
    if (nodes && node == nodes->selected()) target = item;
  t->setCurrentItem(target);
}

void QtFormView::setTreeNodes(Component& tree, TreeNodes* nodes) {
  Peer& p = impl_->require(tree, {Kind::Tree});
  if (p.nodes) p.nodes->remove_observer(p.nodesObserver);
  p.nodes = nodes;
  p.nodesObserver = 0;
  Impl* impl = impl_.get();
  Peer* raw = &p;
  if (nodes)
    p.nodesObserver = nodes->add_observer([impl, raw](TreeNodes::Change change, TreeNode* node) {
      if (change == TreeNodes::Change::Gone) {
        raw->nodes = nullptr;
        raw->nodesObserver = 0;
        impl->fillTree(*raw);
        return;
      }
      if (raw->writing) return;
      if (change == TreeNodes::Change::Structure) {
        impl->fillTree(*raw);
        return;
      }
      Impl::Updating guard(*impl);
      if (change == TreeNodes::Change::Selection) {
        impl->selectNode(*raw);
        return;
      }
      for (auto& [item, n] : raw->items)
        if (n == node) impl->showNode(item, *n);
    });
  impl_->fillTree(p);
}

void QtFormView::setTreeImages(Component& tree, std::vector<QPixmap> images) {
  Peer& p = impl_->require(tree, {Kind::Tree});
  p.images = std::move(images);
  auto* t = static_cast<QTreeWidget*>(p.w);
  if (!p.images.empty()) t->setIconSize(p.images.front().size());
  Impl::Updating guard(*impl_);
  for (auto& [item, node] : p.items) impl_->showNode(item, *node);
}

const TreeNode* QtFormView::treeNodeImageAt(const Component& tree, QPoint at) const {
  Peer& p = impl_->require(tree, {Kind::Tree});
  auto* t = static_cast<QTreeWidget*>(p.w);
  QTreeWidgetItem* item = t->itemAt(at);
  if (!item || item->icon(0).isNull()) return nullptr;
  QStyleOptionViewItem option;
  option.initFrom(t->viewport());
  option.rect = t->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.decorationSize = t->iconSize();
  option.icon = item->icon(0);
  option.text = item->text(0);
  option.font = t->font();
  const QRect picture = t->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, t);
  if (!picture.contains(at)) return nullptr;
  auto it = p.items.find(item);
  return it == p.items.end() ? nullptr : it->second;
}

std::optional<QPoint> QtFormView::selectedTreeNodeCorner(const Component& tree) const {
  Peer& p = impl_->require(tree, {Kind::Tree});
  auto* t = static_cast<QTreeWidget*>(p.w);
  QTreeWidgetItem* item = t->currentItem();
  if (!item) return std::nullopt;
  const QRect r = t->visualItemRect(item);
  const int textRight = std::min(r.right(), r.left() + t->iconSize().width() + 8 +
                                                t->fontMetrics().horizontalAdvance(item->text(0)));
  return t->viewport()->mapToGlobal(QPoint(textRight, r.bottom()));
}

std::optional<QPoint> QtFormView::lastMouseUp(const Component& c) const {
  Peer* p = impl_->peer(&c);
  return p ? p->lastMouseUp : std::nullopt;
}

int QtFormView::lastKeyUp(const Component& c) const {
  Peer* p = impl_->peer(&c);
  return p ? p->lastKeyUp : 0;
}

std::optional<std::pair<std::string, std::string>> QtFormView::selectedTreeNode(const Component& tree) const {
  Peer& p = impl_->require(tree, {Kind::Tree});
  const TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
  if (!nodes || !nodes->selected()) return std::nullopt;
  return std::make_pair(nodes->selected()->text, TreeNodes::path(*nodes->selected()));
}

}  // namespace platform::ui::qt
