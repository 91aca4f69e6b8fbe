#include "engine/variables/string_hash_table.h"

#include <array>
#include <bit>
#include <cmath>
#include <fstream>

#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

// The key hash puts the last bytes of a key into its low bits only, so names with a common ending (..._DIR,
// ..._NAME) would crowd into a few buckets of a power-of-two table. Buckets are chosen from the hash after a
// full avalanche mix; the stored hash itself stays the key hash.
std::uint32_t BucketOf(std::uint32_t hash, std::uint32_t size) {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return (size & (size - 1)) == 0 ? hash & (size - 1) : hash % size;  // the sizes growth makes are powers of 2
}

void WriteLength(std::ostream& out, std::size_t n) {
  const auto v = static_cast<std::uint32_t>(n);
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.write(bytes, 4);
}

// Reads one length-prefixed text; false when the stream ends before the record does.
bool ReadText(std::istream& in, std::string& text) {
  unsigned char bytes[4];
  if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
  const auto n = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                           (static_cast<std::uint32_t>(bytes[3]) << 24));
  if (n < 0) return false;
  text.clear();
  // Read in pieces so that a length field larger than the stream never allocates that much.
  constexpr std::size_t kPiece = 1 << 16;
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    const std::size_t piece = left < kPiece ? left : kPiece;
    const std::size_t old = text.size();
    text.resize(old + piece);
    if (!in.read(text.data() + old, static_cast<std::streamsize>(piece))) return false;
    left -= piece;
  }
  return true;
}

}  // namespace

namespace {

// 'A'-'Z' folded to lower case, every other byte unchanged.
constexpr std::array<std::uint8_t, 256> kAsciiFold = [] {
  std::array<std::uint8_t, 256> fold{};
  for (unsigned i = 0; i < 256; ++i) fold[i] = static_cast<std::uint8_t>(i >= 'A' && i <= 'Z' ? i | 0x20u : i);
  return fold;
}();

// h := rotate-left(h, 5) xor byte, for every byte. Rotation distributes over xor, so byte i ends up rotated by
// 5 x (bytes after it) mod 32; summing the rotated bytes independently lets the processor overlap them.
template <bool kFold>
std::uint32_t RotateXorHash(std::string_view key) {
  std::uint32_t h = 0;
  int shift = static_cast<int>((5 * (key.size() + 31)) % 32);  // 5 x (n - 1) mod 32
  for (unsigned char b : key) {
    h ^= std::rotl(static_cast<std::uint32_t>(kFold ? kAsciiFold[b] : b), shift);
    shift = (shift - 5) & 31;
  }
  return h;
}
}  // namespace

std::uint32_t TStringHashTable::HashKeyCaseSensitive(std::string_view key) { return RotateXorHash<false>(key); }

std::uint32_t TStringHashTable::HashKeyIgnoreCase(std::string_view key) { return RotateXorHash<true>(key); }

std::uint32_t TStringHashTable::RoundedThreshold(std::uint32_t size, double load_factor) {
  return static_cast<std::uint32_t>(std::nearbyint(size * load_factor));  // halves to even
}

TStringHashTable::TStringHashTable(bool case_sensitive, std::uint32_t capacity, double load_factor)
    : case_sensitive_(case_sensitive), initial_capacity_(capacity), load_factor_(load_factor) {
  if (!(load_factor >= 0.1 && load_factor <= 7.0)) throw EArgumentOutOfRangeException(texts::kArgumentOutOfRange);
  threshold_ = RoundedThreshold(capacity, load_factor);
  if (capacity > 0) {
    buckets_.assign(capacity, nullptr);
    size_ = capacity;
  }
}

TStringHashTable::~TStringHashTable() { FreeNodes(); }

std::uint32_t TStringHashTable::Hash(std::string_view key) const {
  return case_sensitive_ ? HashKeyCaseSensitive(key) : HashKeyIgnoreCase(key);
}

bool TStringHashTable::SameKey(std::string_view a, std::string_view b) const {
  // Most lookups spell the name as it was stored: the byte compare settles those.
  return a == b || (!case_sensitive_ && platform::text::AnsiSameText(a, b));
}

void TStringHashTable::CheckNotIterating() const {
  if (iterating_) throw ENotSupportedException(texts::kCannotModifyWhileIterating);
}

const TStringHashTable::Node* TStringHashTable::FindNode(std::string_view key, std::uint32_t hash) const {
  if (size_ == 0) return nullptr;
  for (const Node* n = buckets_[BucketOf(hash, size_)]; n; n = n->next) {
    if (n->hash == hash && SameKey(n->key, key)) return n;
  }
  return nullptr;
}

void TStringHashTable::Rehash() {
  const std::uint32_t new_size = GetNextCapacity(size_);
  if (new_size == size_) return;
  std::vector<Node*> fresh(new_size, nullptr);
  for (Node* head : buckets_) {
    for (Node* n = head; n;) {
      Node* next = n->next;
      Node*& slot = fresh[BucketOf(n->hash, new_size)];
      n->next = slot;
      slot = n;
      n = next;
    }
  }
  buckets_ = std::move(fresh);
  size_ = new_size;
  threshold_ = RoundedThreshold(new_size, load_factor_);
}

void TStringHashTable::AddOrSetValue(std::string_view key, std::string_view value) {
  if (key.empty()) return;
  CheckNotIterating();
  if (count_ >= threshold_) Rehash();  // before the lookup: a replace can grow the table too
  if (size_ == 0) throw ENotSupportedException(texts::kFixedSizeZero);
  const std::uint32_t hash = Hash(key);
  Node*& head = buckets_[BucketOf(hash, size_)];
  for (Node* n = head; n; n = n->next) {
    if (n->hash == hash && SameKey(n->key, key)) {
      n->value.assign(value);
      return;
    }
  }
  head = new Node{head, hash, std::string(key), std::string(value)};
  ++count_;
}

bool TStringHashTable::InternalTryGetValue(std::string_view key, std::uint32_t hash, std::string& value) const {
  value.clear();
  const Node* n = FindNode(key, hash);
  if (n) value = n->value;
  return n != nullptr;
}

const std::string* TStringHashTable::InternalFind(std::string_view key, std::uint32_t hash) const {
  const Node* n = FindNode(key, hash);
  return n ? &n->value : nullptr;
}

bool TStringHashTable::InternalContainsKey(std::string_view key, std::uint32_t hash) const {
  return FindNode(key, hash) != nullptr;
}

bool TStringHashTable::TryGetValue(std::string_view key, std::string& value) const {
  if (key.empty()) {
    value.clear();
    return false;
  }
  return InternalTryGetValue(key, Hash(key), value);
}

bool TStringHashTable::Holds(std::string_view key, std::string_view value) const {
  if (key.empty() || iterating_ || count_ >= threshold_) return false;
  const Node* n = FindNode(key, Hash(key));
  return n && n->value == value;
}

bool TStringHashTable::ContainsKey(std::string_view key) const {
  return !key.empty() && InternalContainsKey(key, Hash(key));
}

void TStringHashTable::FreeNodes() {
  for (std::size_t i = 0; i < buckets_.size() && count_ > 0; ++i) {
    for (Node* n = buckets_[i]; n;) {
      Node* next = n->next;
      delete n;
      --count_;
      n = next;
    }
    buckets_[i] = nullptr;
  }
  count_ = 0;
}

void TStringHashTable::Clear() {
  CheckNotIterating();
  FreeNodes();
  size_ = initial_capacity_;
  buckets_.assign(size_, nullptr);
  threshold_ = size_ > 0 ? RoundedThreshold(size_, load_factor_) : 0;
}

void TStringHashTable::Assign(const TStringHashTable* source) {
  if (!source) {
    std::string message = texts::kCannotAssign;
    message.replace(message.find("%s"), 2, "nil");
    message.replace(message.find("%s"), 2, "TStringHashTable");
    throw EConvertError(message);
  }
  source->AssignTo(*this);
}

void TStringHashTable::AssignTo(TStringHashTable& dest) const {
  if (&dest == this) return;
  dest.Clear();
  TPairEnumerator e(*this);
  while (e.MoveNext()) dest.AddOrSetValue(e.CurrentKey(), e.CurrentValue());
}

std::unique_ptr<TStringHashTable::TPairEnumerator> TStringHashTable::GetEnumerator() const {
  return std::make_unique<TPairEnumerator>(*this);
}

void TStringHashTable::SaveToStream(std::ostream& out) const {
  TPairEnumerator e(*this);
  while (e.MoveNext()) {
    WriteLength(out, e.CurrentKey().size());
    out.write(e.CurrentKey().data(), static_cast<std::streamsize>(e.CurrentKey().size()));
    WriteLength(out, e.CurrentValue().size());
    out.write(e.CurrentValue().data(), static_cast<std::streamsize>(e.CurrentValue().size()));
  }
}

void TStringHashTable::LoadFromStream(std::istream& in) {
  Clear();
  std::string key, value;
  while (ReadText(in, key) && ReadText(in, value)) AddOrSetValue(key, value);
}

void TStringHashTable::SaveToFile(const std::string& file_name) const {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  if (!out) throw EngineError("Cannot create file \"" + file_name + "\"");
  SaveToStream(out);
  if (!out.flush()) throw EngineError("Cannot write file \"" + file_name + "\"");
}

void TStringHashTable::LoadFromFile(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) throw EngineError("Cannot open file \"" + file_name + "\"");
  LoadFromStream(in);
}

TStringHashTable::TPairEnumerator::TPairEnumerator(const TStringHashTable& table) : table_(table) {
  table_.iterating_ = true;
}

TStringHashTable::TPairEnumerator::~TPairEnumerator() { table_.iterating_ = false; }

bool TStringHashTable::TPairEnumerator::MoveNext() {
  const Node* n = static_cast<const Node*>(current_);
  if (n) n = n->next;
  while (!n && next_bucket_ < table_.size_) n = table_.buckets_[next_bucket_++];
  current_ = n;
  return n != nullptr;
}

const std::string& TStringHashTable::TPairEnumerator::CurrentKey() const {
  return static_cast<const Node*>(current_)->key;
}

const std::string& TStringHashTable::TPairEnumerator::CurrentValue() const {
  return static_cast<const Node*>(current_)->value;
}

TStringHashTable::TPair TStringHashTable::TPairEnumerator::GetCurrent() const { return {CurrentKey(), CurrentValue()}; }

}  // namespace engine
