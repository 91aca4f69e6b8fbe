#include "engine/hashed_string_list.h"

#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {
[[noreturn]] void ThrowIndexError(std::ptrdiff_t index) {
  std::string message = texts::kListIndexOutOfBounds;
  message.replace(message.find("%d"), 2, std::to_string(index));
  throw EStringListError(message);
}
}  // namespace

HashedStringList::HashedStringList(std::vector<std::string> lines) : lines_(std::move(lines)) { BuildIndex(); }

void HashedStringList::BuildIndex() {
  index_.clear();
  index_.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) index_.try_emplace(platform::text::AnsiUpperCase(lines_[i]), i);
}

std::ptrdiff_t HashedStringList::IndexOf(std::string_view text) const {
  const auto it = index_.find(platform::text::AnsiUpperCase(text));
  return it == index_.end() ? npos : static_cast<std::ptrdiff_t>(it->second);
}

const std::string& HashedStringList::At(std::ptrdiff_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= lines_.size()) ThrowIndexError(index);
  return lines_[static_cast<std::size_t>(index)];
}

void HashedStringList::Set(std::ptrdiff_t index, std::string line) {
  At(index);
  lines_[static_cast<std::size_t>(index)] = std::move(line);
  BuildIndex();
}

void HashedStringList::Add(std::string line) {
  index_.try_emplace(platform::text::AnsiUpperCase(line), lines_.size());
  lines_.push_back(std::move(line));
}

void HashedStringList::Clear() {
  lines_.clear();
  index_.clear();
}

}  // namespace engine
