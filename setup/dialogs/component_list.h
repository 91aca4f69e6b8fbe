// The component list that feature trees, feature check lists and information texts show: the optional parts
// ("features") of a setup, their selection, descriptions and sizes, and the disk space the selection needs.
// Components are found by name without regard to case; a name may be a path (Parent\Child).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/dialogs/dialog_conditions.h"

namespace setup {

// The component every installation gets; counted in the required space, never shown.
inline constexpr std::string_view kPredefinedComponent = "VOSK-PREDEF-COMPONENT";

class ComponentList : public ComponentTexts {
 public:
  // Number of components, deleted ones included (index order is definition order).
  virtual std::size_t Count() const = 0;
  // Name of the component at an index.
  virtual std::string NameAt(std::size_t index) const = 0;
  // Whether the selection flag at an index reads true (deletion not considered).
  virtual bool FlagAt(std::size_t index) const = 0;
  // Sets the selection flag at an index (the feature menu and the tree's check boxes).
  virtual void SetComponentSelectedAt(std::size_t index, bool selected) = 0;
  // Whether the component was removed from the offer.
  virtual bool IsComponentDeleted(std::string_view name) const = 0;
  // Whether the component is hidden, itself only.
  virtual bool IsComponentHidden(std::string_view name) const = 0;
  // Whether the component or one of its "\" ancestors is hidden.
  virtual bool IsComponentHiddenPath(std::string_view name) const = 0;
  // Whether the user may not change the component's selection, itself only.
  virtual bool IsComponentChoiceLocked(std::string_view name) const = 0;
  // Whether the component or one of its "\" ancestors has a locked choice.
  virtual bool IsComponentChoiceLockedPath(std::string_view name) const = 0;
};

// Bytes as the dialogs show them: bytes below 1 MiB, KB below 1 GiB, else MB, with thousands separators;
// `units` are the words for bytes, KB and MB.
std::string FormatDiskSpace(std::int64_t bytes, const std::string (&units)[3]);

// The list held in memory, filled by the script's component definitions and seeded with the compiled
// script's size pairs.
class InMemoryComponentList : public ComponentList {
 public:
  // `translate` gives the language file's text of a built-in English message (unit words); empty: English.
  explicit InMemoryComponentList(std::function<std::string(std::string_view)> translate = {});

  // The compiled script's pairs (name, size in bytes) replace the size list.
  void SeedComponentSizes(const std::vector<std::string>& pairs);
  // Defines a component or brings a deleted one back; an existing selection is never overridden.
  void DefineComponent(const std::string& name, const std::string& description, bool selected);
  // Sets the selection of an existing component; unknown names do nothing.
  void SetComponentSelected(std::string_view name, bool selected);
  void DeleteComponent(std::string_view name);
  void HideComponent(std::string_view name);
  void LockComponentChoice(std::string_view name);
  // Empties everything but the sizes.
  void ClearComponents();
  void SetInstalledComponentSize(std::int64_t bytes) { installed_ = bytes; }

  int GetComponentIndex(std::string_view name) const;
  bool IsComponentSelected(std::string_view name) const;
  // Size from the size pairs; 0 without a pair. Throws std::invalid_argument for a size that is no number.
  std::int64_t GetComponentSize(std::string_view name) const;
  std::int64_t GetRequiredDiskSpace() const;
  // -1 when TARGETDIR is empty, else the bytes free on its drive.
  std::int64_t GetAvailableDiskSpace() const;

  std::size_t Count() const override { return names_.size(); }
  std::string NameAt(std::size_t index) const override { return names_.at(index); }
  bool FlagAt(std::size_t index) const override;
  void SetComponentSelectedAt(std::size_t index, bool selected) override;
  bool IsComponentDeleted(std::string_view name) const override;
  bool IsComponentHidden(std::string_view name) const override;
  bool IsComponentHiddenPath(std::string_view name) const override;
  bool IsComponentChoiceLocked(std::string_view name) const override;
  bool IsComponentChoiceLockedPath(std::string_view name) const override;

  std::string GetComponentDescription(const std::string& name) override;
  std::string GetComponentSizeText(const std::string& name) override;
  std::string GetRequiredDiskSpaceText() override;
  std::string GetAvailableDiskSpaceText() override;
  std::string GetRemainingDiskSpaceText() override;

 private:
  std::string Format(std::int64_t bytes) const;
  bool AnyInPath(const std::vector<std::string>& list, std::string_view name) const;

  std::function<std::string(std::string_view)> translate_;
  std::vector<std::string> names_, selections_, descriptions_, sizes_, deleted_, hidden_, locked_;
  std::int64_t installed_ = 0;
};

}  // namespace setup
