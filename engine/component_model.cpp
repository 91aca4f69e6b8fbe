#include "engine/component_model.h"

#include <algorithm>

#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

namespace pt = platform::text;

constexpr std::string_view kTrueText = "TRUE";
constexpr std::string_view kFalseText = "FALSE";
constexpr std::string_view kUnitWords[3] = {"bytes", "KB", "MB"};

bool Same(std::string_view a, std::string_view b) { return pt::AnsiSameText(a, b); }

std::vector<std::string>::const_iterator Find(const std::vector<std::string>& list, std::string_view name) {
  return std::find_if(list.begin(), list.end(), [&](const std::string& s) { return Same(s, name); });
}

bool Listed(const std::vector<std::string>& list, std::string_view name) { return Find(list, name) != list.end(); }

void EraseFirst(std::vector<std::string>& list, std::string_view name) {
  const auto it = Find(list, name);
  if (it != list.end()) list.erase(it);
}

// The name or one of its ancestors, from the name upwards.
bool AnyInPath(const std::vector<std::string>& list, std::string_view name) {
  while (true) {
    if (Listed(list, name)) return true;
    const std::size_t cut = name.rfind('\\');
    if (cut == std::string_view::npos) return false;
    name = name.substr(0, cut);
  }
}

std::string FlagText(bool selected) { return std::string(selected ? kTrueText : kFalseText); }

}  // namespace

std::string FormatDiskSpace(std::int64_t bytes, const std::string (&units)[3]) {
  std::int64_t value = bytes;
  const std::string* unit = &units[0];
  if (bytes >= 1073741824) {
    unit = &units[2];
    value = bytes / 1048576;
  } else if (bytes >= 1048576) {
    unit = &units[1];
    value = bytes / 1024;
  }
  const bool negative = value < 0;
  // Negated as unsigned so that the smallest 64-bit value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return (negative ? "-" : "") + text + " " + *unit;
}

int ComponentModel::GetComponentIndex(std::string_view name) const {
  const auto it = Find(ComponentNames, name);
  return it == ComponentNames.end() ? -1 : static_cast<int>(it - ComponentNames.begin());
}

bool ComponentModel::IsComponentDeleted(std::string_view name) const { return Listed(DeletedComponents, name); }
bool ComponentModel::IsComponentHidden(std::string_view name) const { return Listed(HiddenComponents, name); }
bool ComponentModel::IsComponentChoiceLocked(std::string_view name) const { return Listed(LockedComponents, name); }
bool ComponentModel::IsComponentHiddenPath(std::string_view name) const { return AnyInPath(HiddenComponents, name); }
bool ComponentModel::IsComponentChoiceLockedPath(std::string_view name) const {
  return AnyInPath(LockedComponents, name);
}

bool ComponentModel::IsComponentSelected(std::string_view name) const {
  const int k = GetComponentIndex(name);
  return k >= 0 && !IsComponentDeleted(name) && static_cast<std::size_t>(k) < ComponentSelections.size() &&
         ScriptTextToBool(ComponentSelections[static_cast<std::size_t>(k)]);
}

bool ComponentModel::FlagIsTrue(std::size_t index) const {
  return index < ComponentSelections.size() && ComponentSelections[index] == kTrueText;
}

std::string ComponentModel::GetComponentDescription(std::string_view name) const {
  const int k = GetComponentIndex(name);
  if (k < 0 || static_cast<std::size_t>(k) >= ComponentDescriptions.size()) return {};
  return ComponentDescriptions[static_cast<std::size_t>(k)];
}

std::int64_t ComponentModel::GetComponentSize(std::string_view name) const {
  for (std::size_t i = 0; i + 1 < ComponentSizes.size(); i += 2)
    if (Same(ComponentSizes[i], name)) return pt::StrToInt64(ComponentSizes[i + 1]);
  return 0;
}

bool ComponentModel::HasSizePair(std::string_view name) const {
  for (std::size_t i = 0; i + 1 < ComponentSizes.size(); i += 2)
    if (Same(ComponentSizes[i], name)) return true;
  return false;
}

void ComponentModel::DefineComponent(std::string_view name, std::string_view description, bool selected) {
  int k = GetComponentIndex(name);
  const bool existed = k >= 0;
  if (existed) {
    EraseFirst(DeletedComponents, name);
  } else {
    ComponentNames.emplace_back(name);
    k = static_cast<int>(ComponentNames.size()) - 1;
  }
  const auto index = static_cast<std::size_t>(k);
  if (ComponentDescriptions.size() <= index) ComponentDescriptions.resize(index + 1);
  if (!HasSizePair(name)) {
    ComponentSizes.emplace_back(name);
    ComponentSizes.emplace_back("0");
  }
  ComponentDescriptions[index] = std::string(description);
  if (ComponentSelections.size() <= index) ComponentSelections.resize(index + 1);
  // A definition never overrides a selection that is already there (one restored from a previous installation).
  if (ComponentSelections[index].empty()) ComponentSelections[index] = FlagText(selected);
}

void ComponentModel::SetComponentSelected(std::string_view name, bool selected) {
  if (const int k = GetComponentIndex(name); k >= 0) SetComponentSelectedAt(static_cast<std::size_t>(k), selected);
}

void ComponentModel::SetComponentSelectedAt(std::size_t index, bool selected) {
  if (ComponentSelections.size() <= index) ComponentSelections.resize(index + 1);
  ComponentSelections[index] = FlagText(selected);
}

void ComponentModel::DeleteComponent(std::string_view name) {
  if (ComponentExists(name) && !IsComponentDeleted(name)) DeletedComponents.emplace_back(name);
}

void ComponentModel::SetComponentVisibility(std::string_view name, bool visible) {
  if (visible)
    EraseFirst(HiddenComponents, name);
  else if (ComponentExists(name) && !IsComponentHidden(name))
    HiddenComponents.emplace_back(name);
}

void ComponentModel::SetComponentChoice(std::string_view name, bool allowed) {
  if (allowed)
    EraseFirst(LockedComponents, name);
  else if (ComponentExists(name) && !IsComponentChoiceLocked(name))
    LockedComponents.emplace_back(name);
}

void ComponentModel::SetComponentSpace(std::string_view name, std::int64_t bytes) {
  if (!ComponentExists(name)) return;
  const std::string upper = pt::AnsiUpperCase(name);
  for (std::size_t i = 0; i + 1 < ComponentSizes.size(); i += 2)
    if (pt::AnsiUpperCase(ComponentSizes[i]) == upper) {
      ComponentSizes[i + 1] = std::to_string(bytes);
      return;
    }
  ComponentSizes.emplace_back(name);
  ComponentSizes.push_back(std::to_string(bytes));
}

void ComponentModel::ClearComponents() {
  for (auto* list : {&ComponentNames, &ComponentSelections, &ComponentDescriptions, &DeletedComponents,
                     &HiddenComponents, &LockedComponents})
    list->clear();
}

std::int64_t ComponentModel::SelectedSize() const {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < ComponentNames.size(); ++i)
    if (i < ComponentSelections.size() && ScriptTextToBool(ComponentSelections[i]) &&
        !IsComponentDeleted(ComponentNames[i]))
      total += GetComponentSize(ComponentNames[i]);
  return total;
}

std::int64_t ComponentModel::GetRequiredDiskSpace() const { return SelectedSize() - InstalledComponentSize; }

std::int64_t ComponentModel::GetAvailableDiskSpace() const {
  const std::string target = GetExpandedVariable("TARGETDIR");
  return target.empty() ? -1 : GetDiskFreeBytes(target);
}

std::string ComponentModel::FormatDiskSpace(std::int64_t bytes) const {
  std::string units[3];
  for (int i = 0; i < 3; ++i) units[i] = translate ? translate(kUnitWords[i]) : std::string(kUnitWords[i]);
  return engine::FormatDiskSpace(bytes, units);
}

}  // namespace engine
