#include "setup/dialogs/screen/feature_tree_peer.h"

#include <QCursor>
#include <QMenu>
#include <QTreeWidget>
#include <map>

#include "platform/ui/qt/installer_images.h"
#include "platform/ui/qt/qt_convert.h"
#include "setup/dialogs/host_form.h"
#include "setup/dialogs/pool_template.h"
#include "setup/forms/image_list_pool.h"

namespace setup {

namespace qt = platform::ui::qt;
using platform::ui::forms::Component;

namespace {

// The hidden form's image list, the pictures of feature states; none without the hidden form or its bitmap.
std::vector<QPixmap> HiddenFormImages() {
  TImageListPool* pool = ImageListPool();
  const Component* list = pool ? pool->FindComponent("ImageList") : nullptr;
  const platform::ui::forms::FormValue* bitmap = list ? list->raw("Bitmap") : nullptr;
  if (!bitmap || bitmap->kind != platform::ui::forms::FormValue::Kind::Binary) return {};
  const QByteArray bytes(reinterpret_cast<const char*>(bitmap->bytes.data()),
                         static_cast<qsizetype>(bitmap->bytes.size()));
  return qt::ImageListImages(bytes, static_cast<int>(list->integer("Width")));
}

// The image of each feature-menu command, from the hidden form's menu items (in menu order, separators left out).
std::vector<int> MenuImages() {
  std::vector<int> out;
  TImageListPool* pool = ImageListPool();
  const Component* popup = pool ? pool->FindComponent("Popup") : nullptr;
  if (!popup) return out;
  for (const Component* c : pool->Form().components())
    if (c->parent() == popup && c->text("Caption") != "-") out.push_back(static_cast<int>(c->integer("ImageIndex")));
  return out;
}

}  // namespace

FeatureTreePeer::FeatureTreePeer(HostForm& host, TPoolTemplate& form, Component& tree, FeatureTree& features,
                                 qt::QtFormView& view)
    : host_(host), form_(form), tree_(tree), features_(features), view_(view), images_(HiddenFormImages()) {
  observer_ = nodes_.add_observer([this](qt::TreeNodes::Change change, qt::TreeNode*) {
    if (mirroring_ || change != qt::TreeNodes::Change::Selection) return;
    qt::TreeNode* selected = nodes_.selected();
    features_.Select(selected && selected->data >= 0 && static_cast<std::size_t>(selected->data) < order_.size()
                         ? order_[static_cast<std::size_t>(selected->data)]
                         : nullptr);
  });
  features_.Changed = [this] { Mirror(); };
  view_.setTreeNodes(tree_, &nodes_);
  view_.setTreeImages(tree_, images_);
  Mirror();
  // The menu opens only as the host's handlers decide (a click on a node's picture, the context-menu key).
  if (QWidget* widget = view_.widget(tree_)) widget->setContextMenuPolicy(Qt::PreventContextMenu);
}

FeatureTreePeer::~FeatureTreePeer() {
  features_.Changed = nullptr;
  nodes_.remove_observer(observer_);
  view_.setTreeNodes(tree_, nullptr);
}

void FeatureTreePeer::Mirror() {
  mirroring_ = true;
  const std::vector<FeatureNode*> now = features_.All();
  std::vector<qt::TreeNode*> shown = nodes_.all();
  bool same = now.size() == shown.size() && now == order_;
  for (std::size_t i = 0; same && i < now.size(); ++i) same = shown[i]->text == now[i]->text;
  if (!same) {
    nodes_.clear();
    order_ = now;
    std::map<const FeatureNode*, qt::TreeNode*> peers;
    for (std::size_t i = 0; i < now.size(); ++i) {
      const FeatureNode* n = now[i];
      qt::TreeNode* parent = n->parent ? peers[n->parent] : nullptr;
      peers[n] = &nodes_.add(parent, n->text, -1, static_cast<std::int64_t>(i));
    }
    nodes_.expand_all();
    shown = nodes_.all();
  }
  for (std::size_t i = 0; i < now.size(); ++i) nodes_.set_image(*shown[i], now[i]->image);
  qt::TreeNode* selected = nullptr;
  for (std::size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == features_.Selected()) selected = shown[i];
  if (nodes_.selected() != selected) nodes_.select(selected);
  mirroring_ = false;
}

bool FeatureTreePeer::LastMouseUpOnSelectedImage() const {
  const std::optional<QPoint> at = view_.lastMouseUp(tree_);
  const qt::TreeNode* hit = at ? view_.treeNodeImageAt(tree_, *at) : nullptr;
  return hit != nullptr && hit == nodes_.selected();
}

FeatureMenu FeatureTreePeer::Menu(bool at_cursor) {
  QWidget* widget = view_.widget(tree_);
  const std::optional<QPoint> corner = at_cursor ? std::nullopt : view_.selectedTreeNodeCorner(tree_);
  return [this, widget, corner](const std::vector<std::string>& captions) -> std::optional<FeatureCommand> {
    QMenu m(widget);
    const std::vector<int> pictures = MenuImages();
    QAction* actions[3] = {};
    for (std::size_t i = 0; i < captions.size() && i < 3; ++i) {
      if (i == 2) m.addSeparator();
      actions[i] = m.addAction(qt::FromAnsi(captions[i]));
      if (i < pictures.size() && pictures[i] >= 0 && static_cast<std::size_t>(pictures[i]) < images_.size())
        // A menu line has room for a small picture: the drawing at the image's left.
        actions[i]->setIcon(QIcon(images_[static_cast<std::size_t>(pictures[i])].copy(0, 0, 16, 16)));
    }
    QAction* chosen = m.exec(corner ? *corner : QCursor::pos());
    for (int i = 0; i < 3; ++i)
      if (chosen && chosen == actions[i]) return static_cast<FeatureCommand>(i);
    return std::nullopt;
  };
}

}  // namespace setup
