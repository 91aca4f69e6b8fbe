// A list of text lines with a hash index for finding a whole line by its text, ignoring case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class HashedStringList {
 public:
  static constexpr std::ptrdiff_t npos = -1;

  HashedStringList() = default;
  explicit HashedStringList(std::vector<std::string> lines);

  // Index of the first line equal to `text` ignoring case (Windows-1252 case rule), or npos.
  std::ptrdiff_t IndexOf(std::string_view text) const;
  // Line `index`; throws EStringListError "List index out of bounds (<index>)" outside the list.
  const std::string& At(std::ptrdiff_t index) const;
  // Replaces line `index` (bounds-checked like At).
  void Set(std::ptrdiff_t index, std::string line);
  void Add(std::string line);
  void Clear();

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& operator[](std::size_t index) const { return lines_[index]; }

 private:
  void BuildIndex();

  // Hash and equality of the index: equal ignoring case by the Windows-1252 rule; looked up with a
  // string_view, so a lookup builds no upper-cased copy.
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;  // not noexcept: the map then keeps each hash
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  std::vector<std::string> lines_;
  // Line -> index of its first occurrence (ignoring case); kept current by every change, so concurrent lookups
  // never write.
  std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual> index_;
};

}  // namespace engine
