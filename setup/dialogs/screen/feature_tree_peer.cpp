#include "setup/dialogs/screen/feature_tree_peer.h"

#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "platform/ui/qt/qt_convert.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/host_form.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

namespace qt = platform::ui::qt;
using platform::ui::forms::Component;

namespace {

// Check box state of a node: checked when it will be installed, none without a component.
int StateOf(const FeatureNode& node) { return node.image < 0 ? -1 : node.image == 1 ? 2 : 1; }

}  // namespace

FeatureTreePeer::FeatureTreePeer(HostForm& host, TPoolTemplate& form, Component& tree, FeatureTree& features,
                                 qt::QtFormView& view)
    : host_(host), form_(form), tree_(tree), features_(features), view_(view) {
  observer_ = nodes_.add_observer([this](qt::TreeNodes::Change change, qt::TreeNode* node) {
    if (mirroring_) return;
    if (change == qt::TreeNodes::Change::Selection) {
      qt::TreeNode* selected = nodes_.selected();
      features_.Select(selected && selected->data >= 0 && static_cast<std::size_t>(selected->data) < order_.size()
                           ? order_[static_cast<std::size_t>(selected->data)]
                           : nullptr);
    } else if (change == qt::TreeNodes::Change::Node && node && node->data >= 0 &&
               static_cast<std::size_t>(node->data) < order_.size()) {
      FeatureNode* feature = order_[static_cast<std::size_t>(node->data)];
      if (node->state == StateOf(*feature)) return;
      // The view is still inside its own update of this node: apply once it has finished.
      const bool install = node->state == 2;
      const unsigned generation = generation_;
      QTimer::singleShot(0, view_.widget(tree_), [this, feature, install, generation] {
        Toggled(feature, install, generation);
      });
    }
  });
  features_.Changed = [this] { Mirror(); };
  view_.setTreeNodes(tree_, &nodes_);
  Mirror();
  if (auto* widget = qobject_cast<QTreeWidget*>(view_.widget(tree_))) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [this, widget](const QPoint& at) {
      if (QTreeWidgetItem* item = widget->itemAt(at)) widget->setCurrentItem(item);
      OpenMenu();
    });
  }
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
  if (same) {
    for (std::size_t i = 0; i < now.size(); ++i)
      if (shown[i]->state != StateOf(*now[i])) nodes_.set_state(*shown[i], StateOf(*now[i]));
  } else {
    ++generation_;
    nodes_.clear();
    order_ = now;
    std::map<const FeatureNode*, qt::TreeNode*> peers;
    for (std::size_t i = 0; i < now.size(); ++i) {
      const FeatureNode* n = now[i];
      qt::TreeNode* parent = n->parent ? peers[n->parent] : nullptr;
      peers[n] = &nodes_.add(parent, n->text, StateOf(*n), static_cast<std::int64_t>(i));
    }
    nodes_.expand_all();
    shown = nodes_.all();
  }
  qt::TreeNode* selected = nullptr;
  for (std::size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == features_.Selected()) selected = shown[i];
  if (nodes_.selected() != selected) nodes_.select(selected);
  mirroring_ = false;
}

void FeatureTreePeer::Toggled(FeatureNode* node, bool install, unsigned generation) {
  if (generation != generation_) return;
  try {
    const auto& apply = host_.Options().features.apply;
    const bool applied = apply && apply(form_, tree_, *node,
                                        install ? FeatureCommand::InstallOnly : FeatureCommand::DoNotInstall);
    if (!applied) Mirror();  // a locked choice springs back
    ApplyDialogConditions(form_);
  } catch (...) {
    error_ = std::current_exception();
  }
}

void FeatureTreePeer::OpenMenu(const FeatureMenu* menu) {
  const auto& popup = host_.Options().features.popup;
  if (!popup) return;
  QWidget* widget = view_.widget(tree_);
  const FeatureMenu qt_menu = [widget](const std::vector<std::string>& captions) -> std::optional<FeatureCommand> {
    QMenu m(widget);
    QAction* actions[3] = {};
    for (std::size_t i = 0; i < captions.size() && i < 3; ++i) {
      if (i == 2) m.addSeparator();
      actions[i] = m.addAction(qt::FromAnsi(captions[i]));
    }
    QAction* chosen = m.exec(QCursor::pos());
    for (int i = 0; i < 3; ++i)
      if (chosen && chosen == actions[i]) return static_cast<FeatureCommand>(i);
    return std::nullopt;
  };
  try {
    popup(form_, tree_, menu ? menu : &qt_menu);
  } catch (...) {
    error_ = std::current_exception();
  }
}

void FeatureTreePeer::RethrowError() {
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace setup
