// Feature trees and feature check lists (Tag 1) bound to the component list, and the feature menu of a tree
// node: will be installed, entire feature will be installed, entire feature unavailable.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/component.h"
#include "setup/dialogs/component_list.h"
#include "setup/dialogs/feature_tree.h"
#include "setup/dialogs/host_form.h"

namespace setup {

class TPoolTemplate;

class FeatureBinding {
 public:
  // `translate` gives the language file's text of a built-in English message; empty: the built-in texts.
  explicit FeatureBinding(ComponentList& list, std::function<std::string(std::string_view)> translate = {});

  // The hooks for HostOptions::features; the binding must outlive every host form that uses them.
  FeatureList Hooks();
  // Where a headless run or a test answers the feature menu; the Qt screen opens its own.
  void SetMenu(FeatureMenu menu) { menu_ = std::move(menu); }

  // Rebuilds the tree's nodes from the component list, expanded, with the first node selected.
  void FillTree(TPoolTemplate& form, platform::ui::forms::Component& tree);
  // The top-level components that are not deleted or hidden, ticked when selected.
  void FillCheckList(platform::ui::forms::Component& check_list);
  // Writes the ticks back: each item sets every unlocked component whose name starts with its text.
  void ReadCheckList(platform::ui::forms::Component& check_list);
  // The nodes of a filled tree; null for a tree never filled.
  FeatureTree* TreeOf(const platform::ui::forms::Component& tree);

  // The menu (`menu`, else the one set here) on the selected node, then the information texts and conditions;
  // no menu for no node, a node without a component, or a locked choice.
  void Popup(TPoolTemplate& form, platform::ui::forms::Component& tree, const FeatureMenu* menu = nullptr);
  // Runs a menu command on a node; false (nothing changed) when its choice is locked or it has no component.
  bool Apply(TPoolTemplate& form, platform::ui::forms::Component& tree, FeatureNode& node, FeatureCommand command);
  // Sets a node's selection and image, and with `recurse` those of every child whose choice is not locked.
  void SetFeatureNodeState(FeatureNode& node, bool recurse, bool install);
  // The menu's item captions in command order, from the language file.
  std::vector<std::string> MenuCaptions() const;

 private:
  bool Locked(const FeatureNode& node) const;

  ComponentList& list_;
  std::function<std::string(std::string_view)> translate_;
  FeatureMenu menu_;
  std::map<const platform::ui::forms::Component*, FeatureTree> trees_;
};

}  // namespace setup
