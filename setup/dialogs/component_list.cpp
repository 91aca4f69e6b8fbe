#include "setup/dialogs/component_list.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"

namespace setup {

namespace pt = platform::text;

namespace {

constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";
constexpr std::string_view kUnitWords[3] = {"bytes", "KB", "MB"};

bool Listed(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return pt::AnsiSameText(s, name); });
}

std::string ParentOf(std::string_view name) {
  const std::size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut));
}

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
  // Negated as unsigned so the smallest 64-bit value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return (negative ? "-" : "") + text + " " + *unit;
}

InMemoryComponentList::InMemoryComponentList(std::function<std::string(std::string_view)> translate)
    : translate_(std::move(translate)) {}

void InMemoryComponentList::SeedComponentSizes(const std::vector<std::string>& pairs) { sizes_ = pairs; }

int InMemoryComponentList::GetComponentIndex(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (pt::AnsiSameText(names_[i], name)) return static_cast<int>(i);
  return -1;
}

void InMemoryComponentList::DefineComponent(const std::string& name, const std::string& description, bool selected) {
  int k = GetComponentIndex(name);
  if (k >= 0) {
    auto gone = std::find_if(deleted_.begin(), deleted_.end(), [&](const std::string& s) { return pt::AnsiSameText(s, name); });
    if (gone != deleted_.end()) deleted_.erase(gone);
  } else {
    names_.push_back(name);
    selections_.emplace_back();
    k = static_cast<int>(names_.size()) - 1;
  }
  const auto index = static_cast<std::size_t>(k);
  if (descriptions_.size() <= index) descriptions_.resize(index + 1);
  bool sized = false;
  for (std::size_t i = 0; i < sizes_.size(); i += 2)
    if (pt::AnsiSameText(sizes_[i], name)) sized = true;
  if (!sized) {
    sizes_.push_back(name);
    sizes_.push_back("0");
  }
  descriptions_[index] = description;
  if (selections_[index].empty()) selections_[index] = selected ? kTrue : kFalse;
}

void InMemoryComponentList::SetComponentSelected(std::string_view name, bool selected) {
  if (const int k = GetComponentIndex(name); k >= 0) SetComponentSelectedAt(static_cast<std::size_t>(k), selected);
}

void InMemoryComponentList::SetComponentSelectedAt(std::size_t index, bool selected) {
  selections_.at(index) = selected ? kTrue : kFalse;
}

bool InMemoryComponentList::FlagAt(std::size_t index) const { return engine::ScriptTextToBool(selections_.at(index)); }

void InMemoryComponentList::DeleteComponent(std::string_view name) {
  if (GetComponentIndex(name) >= 0 && !Listed(deleted_, name)) deleted_.emplace_back(name);
}
void InMemoryComponentList::HideComponent(std::string_view name) {
  if (GetComponentIndex(name) >= 0 && !Listed(hidden_, name)) hidden_.emplace_back(name);
}
void InMemoryComponentList::LockComponentChoice(std::string_view name) {
  if (GetComponentIndex(name) >= 0 && !Listed(locked_, name)) locked_.emplace_back(name);
}

void InMemoryComponentList::ClearComponents() {
  for (auto* list : {&names_, &selections_, &descriptions_, &deleted_, &hidden_, &locked_}) list->clear();
}

bool InMemoryComponentList::IsComponentDeleted(std::string_view name) const { return Listed(deleted_, name); }
bool InMemoryComponentList::IsComponentHidden(std::string_view name) const { return Listed(hidden_, name); }
bool InMemoryComponentList::IsComponentChoiceLocked(std::string_view name) const { return Listed(locked_, name); }

bool InMemoryComponentList::AnyInPath(const std::vector<std::string>& list, std::string_view name) const {
  for (std::string current(name); !current.empty(); current = ParentOf(current))
    if (Listed(list, current)) return true;
  return false;
}
bool InMemoryComponentList::IsComponentHiddenPath(std::string_view name) const { return AnyInPath(hidden_, name); }
bool InMemoryComponentList::IsComponentChoiceLockedPath(std::string_view name) const {
  return AnyInPath(locked_, name);
}

bool InMemoryComponentList::IsComponentSelected(std::string_view name) const {
  const int k = GetComponentIndex(name);
  return k >= 0 && !IsComponentDeleted(name) && FlagAt(static_cast<std::size_t>(k));
}

std::int64_t InMemoryComponentList::GetComponentSize(std::string_view name) const {
  for (std::size_t i = 0; i + 1 < sizes_.size(); i += 2) {
    if (!pt::AnsiSameText(sizes_[i], name)) continue;
    const std::string& text = sizes_[i + 1];
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
      throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return value;
  }
  return 0;
}

std::int64_t InMemoryComponentList::GetRequiredDiskSpace() const {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (FlagAt(i) && !IsComponentDeleted(names_[i])) total += GetComponentSize(names_[i]);
  return total - installed_;
}

std::int64_t InMemoryComponentList::GetAvailableDiskSpace() const {
  const std::string target = engine::GetExpandedVariable("TARGETDIR");
  return target.empty() ? -1 : engine::GetDiskFreeBytes(target);
}

std::string InMemoryComponentList::Format(std::int64_t bytes) const {
  std::string units[3];
  for (int i = 0; i < 3; ++i) units[i] = translate_ ? translate_(kUnitWords[i]) : std::string(kUnitWords[i]);
  return FormatDiskSpace(bytes, units);
}

std::string InMemoryComponentList::GetComponentDescription(const std::string& name) {
  const int k = GetComponentIndex(name);
  return k >= 0 && static_cast<std::size_t>(k) < descriptions_.size() ? descriptions_[static_cast<std::size_t>(k)]
                                                                      : std::string();
}
std::string InMemoryComponentList::GetComponentSizeText(const std::string& name) {
  return Format(GetComponentSize(name));
}
std::string InMemoryComponentList::GetRequiredDiskSpaceText() { return Format(GetRequiredDiskSpace()); }
std::string InMemoryComponentList::GetAvailableDiskSpaceText() { return Format(GetAvailableDiskSpace()); }
std::string InMemoryComponentList::GetRemainingDiskSpaceText() {
  return Format(GetAvailableDiskSpace() - GetRequiredDiskSpace());
}

}  // namespace setup
