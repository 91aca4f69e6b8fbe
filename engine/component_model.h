// The engine-wide component model: the optional parts ("features") of a setup as seven string lists and the
// size of what is already installed, with the queries, changes and disk-space arithmetic that the component
// statements, the installer state file, the feature trees and check lists and the information texts share.
//
// A component is identified by its name, compared ignoring case (Windows-1252); the index of a component is its
// position in ComponentNames. A name may be a path, Parent\Child; the parent is the text before the last "\".
// The predefined component (texts::kPredefinedComponent) is counted in the required space and never shown.
// No operation raises on a missing component: queries give -1, false, 0 or empty text and changes do nothing.
// The model lives on the main thread and has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Bytes as dialogs show them: below 1 MiB (every negative value too) in bytes, below 1 GiB in KB, else in MB,
// truncated, with "," between groups of three digits; `units` are the words for bytes, KB and MB.
std::string FormatDiskSpace(std::int64_t bytes, const std::string (&units)[3]);

class ComponentModel {
 public:
  std::vector<std::string> ComponentNames;         // in the order of first definition
  std::vector<std::string> ComponentSelections;    // "TRUE" / "FALSE", one per name
  std::vector<std::string> ComponentDescriptions;  // parallel to the names, may be shorter
  std::vector<std::string> ComponentSizes;         // pairs of lines: name, size in bytes as decimal text
  std::vector<std::string> DeletedComponents, HiddenComponents, LockedComponents;
  std::int64_t InstalledComponentSize = 0;  // bytes of the components of the installation on the machine

  // The language's text of a built-in English message (the unit words "bytes", "KB", "MB"); unset: English.
  std::function<std::string(std::string_view)> translate;

  // ---- Queries ----
  int GetComponentIndex(std::string_view name) const;  // -1 when none
  bool ComponentExists(std::string_view name) const { return GetComponentIndex(name) != -1; }
  bool IsComponentDeleted(std::string_view name) const;
  bool IsComponentHidden(std::string_view name) const;
  bool IsComponentChoiceLocked(std::string_view name) const;
  // The name or one of its ancestors is hidden, respectively choice-locked.
  bool IsComponentHiddenPath(std::string_view name) const;
  bool IsComponentChoiceLockedPath(std::string_view name) const;
  // Exists, is not deleted and its flag reads true (ScriptTextToBool).
  bool IsComponentSelected(std::string_view name) const;
  // The flag at an index is exactly "TRUE" (what trees and check lists show).
  bool FlagIsTrue(std::size_t index) const;
  std::string GetComponentDescription(std::string_view name) const;
  // The size line of the first pair with that name; 0 without a pair. A size line that is no number raises the
  // conversion error (platform::text::ConvertError).
  std::int64_t GetComponentSize(std::string_view name) const;

  // ---- Changes ----
  // A new component is appended with its selection; an existing one comes back from deletion, takes the
  // description and keeps a selection it has. Either way a size pair "name, 0" is added when it has none.
  void DefineComponent(std::string_view name, std::string_view description, bool selected);
  void SetComponentSelected(std::string_view name, bool selected);
  void SetComponentSelectedAt(std::size_t index, bool selected);
  // Appends to the deleted list when the component exists and is not yet listed.
  void DeleteComponent(std::string_view name);
  // false: hidden (when it exists and is not yet hidden); true: the first hidden entry of the name is removed.
  void SetComponentVisibility(std::string_view name, bool visible);
  // false: locked (when it exists and is not yet locked); true: the first locked entry of the name is removed.
  void SetComponentChoice(std::string_view name, bool allowed);
  // Sets the size of the first pair whose name matches after upper-casing both, else appends a pair; nothing
  // for a component that does not exist.
  void SetComponentSpace(std::string_view name, std::int64_t bytes);
  // Empties every list but the sizes.
  void ClearComponents();

  // ---- Disk space (signed byte counts) ----
  // Sizes of the selected components that are not deleted, in list order.
  std::int64_t SelectedSize() const;
  // SelectedSize minus InstalledComponentSize.
  std::int64_t GetRequiredDiskSpace() const;
  // -1 when TARGETDIR is empty; else the bytes free to the caller on the drive of the expanded TARGETDIR.
  std::int64_t GetAvailableDiskSpace() const;
  std::int64_t GetRemainingDiskSpace() const { return GetAvailableDiskSpace() - GetRequiredDiskSpace(); }
  std::string FormatDiskSpace(std::int64_t bytes) const;
  std::string GetComponentSizeText(std::string_view name) const { return FormatDiskSpace(GetComponentSize(name)); }
  std::string GetRequiredDiskSpaceText() const { return FormatDiskSpace(GetRequiredDiskSpace()); }
  std::string GetAvailableDiskSpaceText() const { return FormatDiskSpace(GetAvailableDiskSpace()); }
  std::string GetRemainingDiskSpaceText() const { return FormatDiskSpace(GetRemainingDiskSpace()); }

 private:
  bool HasSizePair(std::string_view name) const;
};

}  // namespace engine
