// A Tag 1 tree view on screen: the feature tree's nodes mirrored into the Qt tree, each component's node with
// the picture of its state from the hidden form's image list, and the feature menu (its items with their
// pictures) that the host opens for a click on a node's picture or the context-menu key.
#pragma once

#include <QPixmap>
#include <memory>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/tree_nodes.h"
#include "setup/dialogs/feature_tree.h"

namespace setup {

class HostForm;
class TPoolTemplate;

class FeatureTreePeer {
 public:
  FeatureTreePeer(HostForm& host, TPoolTemplate& form, platform::ui::forms::Component& tree, FeatureTree& features,
                  platform::ui::qt::QtFormView& view);
  ~FeatureTreePeer();
  FeatureTreePeer(const FeatureTreePeer&) = delete;
  FeatureTreePeer& operator=(const FeatureTreePeer&) = delete;

  const platform::ui::qt::TreeNodes& Nodes() const { return nodes_; }
  // Whether the tree's last mouse release hit the picture of the selected node.
  bool LastMouseUpOnSelectedImage() const;
  // The feature menu on screen: a popup menu at the mouse cursor or at the selected node's text corner.
  FeatureMenu Menu(bool at_cursor);

 private:
  void Mirror();

  HostForm& host_;
  TPoolTemplate& form_;
  platform::ui::forms::Component& tree_;
  FeatureTree& features_;
  platform::ui::qt::QtFormView& view_;
  platform::ui::qt::TreeNodes nodes_;
  std::vector<FeatureNode*> order_;  // the feature node of each Qt node, by the Qt node's data
  std::vector<QPixmap> images_;       // the hidden form's image list
  int observer_ = 0;
  bool mirroring_ = false;
};

}  // namespace setup
