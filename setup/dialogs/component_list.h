// The component list that feature trees, feature check lists and information texts show: a view over the
// engine's component model (engine/component_model.h), so that dialogs, the feature menu and the info texts read
// and change the same lists as the component statements. Components are found by name without regard to case;
// a name may be a path (Parent\Child).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/component_model.h"
#include "engine/interpreter_texts.h"
#include "setup/dialogs/dialog_conditions.h"

namespace setup {

// The component every installation gets; counted in the required space, never shown.
inline constexpr std::string_view kPredefinedComponent = engine::texts::kPredefinedComponent;

using engine::FormatDiskSpace;

class ComponentList : public ComponentTexts {
 public:
  explicit ComponentList(engine::ComponentModel& model) : model_(model) {}

  engine::ComponentModel& Model() { return model_; }

  // Number of components, deleted ones included (index order is definition order).
  std::size_t Count() const { return model_.ComponentNames.size(); }
  std::string NameAt(std::size_t index) const { return model_.ComponentNames.at(index); }
  // The selection flag at an index is "TRUE" (deletion not considered): what trees and check lists show.
  bool FlagAt(std::size_t index) const { return model_.FlagIsTrue(index); }
  // Sets the selection flag at an index (the feature menu and the tree's check boxes).
  void SetComponentSelectedAt(std::size_t index, bool selected) { model_.SetComponentSelectedAt(index, selected); }
  bool IsComponentDeleted(std::string_view name) const { return model_.IsComponentDeleted(name); }
  bool IsComponentHidden(std::string_view name) const { return model_.IsComponentHidden(name); }
  bool IsComponentHiddenPath(std::string_view name) const { return model_.IsComponentHiddenPath(name); }
  bool IsComponentChoiceLocked(std::string_view name) const { return model_.IsComponentChoiceLocked(name); }
  bool IsComponentChoiceLockedPath(std::string_view name) const { return model_.IsComponentChoiceLockedPath(name); }

  std::string GetComponentDescription(const std::string& name) override { return model_.GetComponentDescription(name); }
  std::string GetComponentSizeText(const std::string& name) override { return model_.GetComponentSizeText(name); }
  std::string GetRequiredDiskSpaceText() override { return model_.GetRequiredDiskSpaceText(); }
  std::string GetAvailableDiskSpaceText() override { return model_.GetAvailableDiskSpaceText(); }
  std::string GetRemainingDiskSpaceText() override { return model_.GetRemainingDiskSpaceText(); }

 private:
  engine::ComponentModel& model_;
};

}  // namespace setup
