#include "engine/hashed_string_list.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

// Eight bytes folded so that the two letters of every Windows-1252 case pair give one value: bit 0x20 cleared
// in every byte, bits 0x10 and 0x40 too in bytes above 0x7F (the pairs there are 0xE9/0xC9, 0x9A/0x8A,
// 0xFF/0x9F). Other texts may fold alike too; the hash needs only that equal texts do.
std::uint64_t FoldWord(std::uint64_t word) {
  const std::uint64_t high = (word >> 7) & 0x0101010101010101ull;
  return word & ~(0x2020202020202020ull | high * 0x50);
}

}  // namespace

std::size_t HashedStringList::FoldedHash::operator()(std::string_view text) const {
  // Eight bytes a step, multiplied and rotated; the length goes in at the end.
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = std::rotl((h ^ FoldWord(word)) * 0xFF51AFD7ED558CCDull, 29);
  }
  if (i < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    h = std::rotl((h ^ FoldWord(word)) * 0xFF51AFD7ED558CCDull, 29);
  }
  h ^= text.size();
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

bool HashedStringList::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  // Most lookups spell the line as it was stored: the byte compare settles those.
  return a == b || platform::text::AnsiSameText(a, b);
}

HashedStringList::HashedStringList(std::vector<std::string> lines) : lines_(std::move(lines)) { BuildIndex(); }

void HashedStringList::BuildIndex() {
  index_.clear();
  index_.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) index_.try_emplace(lines_[i], i);
}

std::ptrdiff_t HashedStringList::IndexOf(std::string_view text) const {
  const auto it = index_.find(text);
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
  index_.try_emplace(line, lines_.size());
  lines_.push_back(std::move(line));
}

void HashedStringList::Clear() {
  lines_.clear();
  index_.clear();
}

}  // namespace engine
