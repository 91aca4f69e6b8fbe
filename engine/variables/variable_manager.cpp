#include "engine/variables/variable_manager.h"

#include <algorithm>

namespace engine {
namespace {

// Unlocks on every way out of a scope.
class Locked {
 public:
  Locked(const TVariableManager& m, bool write) : m_(m), write_(write) { m_.Lock(write_); }
  ~Locked() { m_.Unlock(write_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  const TVariableManager& m_;
  bool write_;
};

// Text inserted for one variable during an expansion, as a range of the result.
struct Inserted {
  std::size_t end;
  std::uint32_t hash;  // the table's hash of the name, compared before the name itself
  std::size_t name_pos, name_len;
};

}  // namespace

TVariableManager::TVariableManager(bool case_sensitive, bool lock_reads)
    : lock_reads_(lock_reads), table_(case_sensitive, 0, 2.0) {}

void TVariableManager::Lock(bool write) const {
  if (write || lock_reads_) lock_.lock();
}

void TVariableManager::Unlock(bool write) const {
  if (write || lock_reads_) lock_.unlock();
}

void TVariableManager::SetVariable(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  Locked l(*this, true);
  table_.AddOrSetValue(name, value);
  Written();
}

void TVariableManager::WriteVariable(std::string_view name, std::string_view value) { SetVariable(name, value); }

bool TVariableManager::Lookup(std::string_view name, std::string& value) const {
  if (name.empty()) {
    value.clear();
    return false;
  }
  Locked l(*this, false);
  return table_.TryGetValue(name, value);
}

std::string TVariableManager::GetVariable(std::string_view name) const {
  std::string value;
  Lookup(name, value);
  return value;
}

bool TVariableManager::Exists(std::string_view name) const {
  if (name.empty()) return false;
  Locked l(*this, false);
  return table_.ContainsKey(name);
}

bool TVariableManager::Holds(std::string_view name, std::string_view value) const {
  Locked l(*this, false);
  return table_.Holds(name, value);
}

void TVariableManager::Clear() {
  Locked l(*this, true);
  table_.Clear();
  Written();
}

int TVariableManager::GetVariables(std::vector<std::string>& list) const {
  list.clear();
  Locked l(*this, true);
  list.reserve(static_cast<std::size_t>(table_.Count()) * 2);
  TStringHashTable::TPairEnumerator e(table_);
  while (e.MoveNext()) {
    list.push_back(e.CurrentKey());
    list.push_back(e.CurrentValue());
  }
  return static_cast<int>(list.size());
}

std::string TVariableManager::Expand(std::string_view text, bool quoted) const {
  std::string result(text);
  if (text.find('$') == std::string_view::npos) return result;
  // Scratch space kept per thread, so an expansion allocates only for the text it builds.
  thread_local std::vector<Inserted> inserted;  // ranges holding the scan position, outermost first
  thread_local std::string names;               // the names of those ranges, back to back
  thread_local std::string value;
  inserted.clear();
  names.clear();
  std::size_t p = 0;
  for (;;) {
    const std::size_t open = result.find('$', p);
    if (open == std::string::npos) break;
    p = open;
    const std::size_t close = result.find('$', open + 1);
    if (close == std::string::npos) break;
    const std::string_view name(result.data() + open + 1, close - open - 1);
    while (!inserted.empty() && inserted.back().end <= open) {
      names.resize(inserted.back().name_pos);
      inserted.pop_back();
    }
    const std::uint32_t hash = table_.Hash(name);
    const bool cyclic = std::any_of(inserted.begin(), inserted.end(), [&](const Inserted& r) {
      return r.hash == hash && table_.SameKey(std::string_view(names).substr(r.name_pos, r.name_len), name);
    });
    bool found = false;
    if (!cyclic && !name.empty()) {
      Locked l(*this, false);
      found = table_.InternalTryGetValue(name, hash, value);
    }
    if (!found) {
      p = close;  // the closing "$" may open the next reference
      continue;
    }
    const std::size_t inserted_size = value.size() + (quoted ? 2 : 0);
    const std::size_t ref_end = close + 1;
    for (Inserted& r : inserted) {
      r.end = r.end >= ref_end ? r.end - (ref_end - open) + inserted_size : open + inserted_size;
    }
    inserted.push_back({open + inserted_size, hash, names.size(), name.size()});
    names.append(name);
    if (quoted) {
      result.replace(open, ref_end - open, inserted_size, '"');
      result.replace(open + 1, value.size(), value);
    } else {
      result.replace(open, ref_end - open, value);
    }
    if (result.size() > kMaxExpandedLength) break;
  }
  return result;
}

std::string TVariableManager::ExpandVariables(std::string_view text) const { return Expand(text, false); }

std::string TVariableManager::ExpandVariablesQuoted(std::string_view text) const { return Expand(text, true); }

}  // namespace engine
