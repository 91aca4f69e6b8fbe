// A chained hash table from text keys to text values, case-sensitive or not, with the growth rule, the
// enumeration guard and the stream format that the variable store and the dialog translation table rely on.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TStringHashTable {
 public:
  struct TPair {
    std::string Key;
    std::string Value;
  };

  // Walks the entries in bucket order, newest first within a chain. While one is alive the table refuses
  // changes. The guard is a flag, not a count: destroying any enumerator lifts it.
  class TPairEnumerator {
   public:
    explicit TPairEnumerator(const TStringHashTable& table);
    ~TPairEnumerator();
    TPairEnumerator(const TPairEnumerator&) = delete;
    TPairEnumerator& operator=(const TPairEnumerator&) = delete;
    bool MoveNext();
    TPair GetCurrent() const;
    const std::string& CurrentKey() const;
    const std::string& CurrentValue() const;

   private:
    const TStringHashTable& table_;
    const void* current_ = nullptr;
    std::uint32_t next_bucket_ = 0;
  };

  // Throws EArgumentOutOfRangeException when `load_factor` is outside 0.1 to 7.0.
  TStringHashTable(bool case_sensitive, std::uint32_t capacity, double load_factor);
  ~TStringHashTable();
  TStringHashTable(const TStringHashTable&) = delete;
  TStringHashTable& operator=(const TStringHashTable&) = delete;

  // Adds or replaces; an empty key is ignored. Throws ENotSupportedException while enumerating.
  void AddOrSetValue(std::string_view key, std::string_view value);
  // Empties `value`, then fills it when the key is found.
  bool TryGetValue(std::string_view key, std::string& value) const;
  bool ContainsKey(std::string_view key) const;
  // True when AddOrSetValue(key, value) would change nothing: the key holds `value` already and the write would
  // neither grow the table nor throw.
  bool Holds(std::string_view key, std::string_view value) const;

  // The table's own hash of a key, and the lookups that take a precomputed hash.
  std::uint32_t Hash(std::string_view key) const;
  const std::string* InternalFind(std::string_view key, std::uint32_t hash) const;
  bool InternalTryGetValue(std::string_view key, std::uint32_t hash, std::string& value) const;
  bool InternalContainsKey(std::string_view key, std::uint32_t hash) const;
  // True when the table's compare rule finds `a` and `b` equal (two keys are one entry when their hashes are
  // equal too).
  bool SameKey(std::string_view a, std::string_view b) const;

  // Frees every entry and returns to the initial capacity. Throws ENotSupportedException while enumerating.
  void Clear();
  // Clears `this` and copies every pair of `source` in enumeration order; this table keeps its case rule.
  // Throws EConvertError "Cannot assign a nil to a TStringHashTable" for no source.
  void Assign(const TStringHashTable* source);
  void AssignTo(TStringHashTable& dest) const;

  // Records back to back: key length (signed 32-bit little-endian), key bytes, value length, value bytes.
  void SaveToStream(std::ostream& out) const;
  // Clears, then reads records until the stream ends; a record cut short ends the load.
  void LoadFromStream(std::istream& in);
  void SaveToFile(const std::string& file_name) const;
  void LoadFromFile(const std::string& file_name);

  std::unique_ptr<TPairEnumerator> GetEnumerator() const;

  std::int64_t Count() const { return count_; }
  std::uint32_t Size() const { return size_; }
  std::uint32_t Threshold() const { return threshold_; }
  double LoadFactor() const { return load_factor_; }
  bool CaseSensitive() const { return case_sensitive_; }
  bool Iterating() const { return iterating_; }

  // The two hash functions: rotate left by 5, then xor the byte into the low byte; the case-insensitive
  // one folds 'A' to 'Z' only.
  static std::uint32_t HashKeyCaseSensitive(std::string_view key);
  static std::uint32_t HashKeyIgnoreCase(std::string_view key);

 private:
  struct Node {
    Node* next;
    std::uint32_t hash;
    std::string key;
    std::string value;
  };

  const Node* FindNode(std::string_view key, std::uint32_t hash) const;
  void Rehash();
  void FreeNodes();
  void CheckNotIterating() const;
  static std::uint32_t GetNextCapacity(std::uint32_t size) { return size == 0 ? 32 : size * 2; }
  static std::uint32_t RoundedThreshold(std::uint32_t size, double load_factor);

  bool case_sensitive_;
  std::int64_t count_ = 0;
  std::uint32_t initial_capacity_;
  mutable bool iterating_ = false;
  double load_factor_;
  std::uint32_t threshold_ = 0;
  std::vector<Node*> buckets_;
  std::uint32_t size_ = 0;
};

}  // namespace engine
