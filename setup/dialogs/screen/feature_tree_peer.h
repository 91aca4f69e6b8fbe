// A Tag 1 tree view on screen: the feature tree's nodes mirrored into the Qt tree, a check box per component
// (ticking installs the feature with its parents, unticking removes it with its unlocked subtree), and the
// feature menu on the context-menu click or key.
#pragma once

#include <exception>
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
  // Opens the feature menu on the selected node; `menu` replaces the Qt menu (tests).
  void OpenMenu(const FeatureMenu* menu = nullptr);
  // An error of a handler run from a Qt signal, thrown again on the engine's side.
  void RethrowError();

 private:
  void Mirror();
  void Toggled(FeatureNode* node, bool install, unsigned generation);

  HostForm& host_;
  TPoolTemplate& form_;
  platform::ui::forms::Component& tree_;
  FeatureTree& features_;
  platform::ui::qt::QtFormView& view_;
  platform::ui::qt::TreeNodes nodes_;
  std::vector<FeatureNode*> order_;  // the feature node of each Qt node, by the Qt node's data
  int observer_ = 0;
  bool mirroring_ = false;
  unsigned generation_ = 0;  // counts rebuilds; a deferred toggle of an older tree is dropped
  std::exception_ptr error_;
};

}  // namespace setup
