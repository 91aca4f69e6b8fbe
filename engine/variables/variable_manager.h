// The store of script variables: named texts behind one lock, with the "$NAME$" expansion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variables/string_hash_table.h"

namespace engine {

class TVariableManager {
 public:
  // Expansion stops inserting values once its result has grown past this many bytes.
  static constexpr std::size_t kMaxExpandedLength = std::size_t{1} << 24;

  // The table is case-sensitive or not as asked, capacity 0, load factor 2.0. With `lock_reads`, reads take
  // the lock too.
  TVariableManager(bool case_sensitive, bool lock_reads);

  // Add or replace under the write lock; an empty name is ignored. The two are the same operation.
  void SetVariable(std::string_view name, std::string_view value);
  void WriteVariable(std::string_view name, std::string_view value);
  // The stored value; empty for an empty or undefined name.
  std::string GetVariable(std::string_view name) const;
  // True when the variable is defined, also with an empty value; false for an empty name.
  bool Exists(std::string_view name) const;
  // True when the variable is defined and holds `value` already, so writing it would change nothing.
  bool Holds(std::string_view name, std::string_view value) const;
  // Removes every variable.
  void Clear();
  // Fills `list` with name, value, name, value ... in table order and returns its size. Holds the write lock
  // for the whole copy, so no writer can run into the table's enumeration guard.
  int GetVariables(std::vector<std::string>& list) const;
  // Enter and leave the lock (re-entrant); reads lock only when LockReads is set.
  void Lock(bool write) const;
  void Unlock(bool write) const;

  // Replaces every "$NAME$" of a defined variable by its value and rescans the inserted text. A reference
  // met again inside the text inserted for the same variable is left as written, so a value that refers
  // to itself (A = x$A$) expands once instead of growing without end; the result is also capped at
  // kMaxExpandedLength bytes.
  std::string ExpandVariables(std::string_view text) const;
  // The same, with each inserted value put between double quotes (inner quotes not doubled).
  std::string ExpandVariablesQuoted(std::string_view text) const;

  // Counts the writes to the store (every set, replace or clear, also of the value already held). Two equal
  // readings mean that nothing was written in between, so a value read after the first is still current. The
  // count moves on after the write is in the table, so a reader that sees the new count also sees the value.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  bool CaseSensitive() const { return table_.CaseSensitive(); }
  bool LockReads() const { return lock_reads_; }

 private:
  bool Lookup(std::string_view name, std::string& value) const;
  std::string Expand(std::string_view text, bool quoted) const;

  void Written() { generation_.fetch_add(1, std::memory_order_release); }

  mutable std::recursive_mutex lock_;
  std::atomic<std::uint64_t> generation_{0};
  bool lock_reads_;
  TStringHashTable table_;
};

}  // namespace engine
