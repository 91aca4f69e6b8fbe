#include "platform/machine/link_properties.h"

#include <array>
#include <vector>

#include "platform/com/guid.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine {
namespace {

constexpr uint32_t kStorageVersion = 0x53505331;  // "1SPS"
constexpr uint16_t kVtBool = 0x0B, kVtLpwstr = 0x1F;

using Guid = std::array<uint8_t, 16>;

struct Value {
  uint32_t id = 0;
  std::vector<uint8_t> typed;  // VARTYPE, padding, data
};
struct Storage {
  Guid format{};
  std::vector<Value> values;
};

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }

// A GUID in braces, in its binary order (the first three fields little-endian). Only the header-only parser of
// platform/com is used.
std::optional<Guid> parseGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{') return std::nullopt;
  const auto parsed = platform::com::Guid::parse(text);
  if (!parsed) return std::nullopt;
  Guid g{};
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g[size_t(i)] = parsed->bytes[size_t(order[i])];
  return g;
}

std::optional<std::vector<Storage>> decode(const std::vector<uint8_t>& b) {
  std::vector<Storage> storages;
  size_t p = 0;
  while (p + 4 <= b.size()) {
    const uint32_t size = u32(b, p);
    if (size == 0) return storages;
    if (size < 24 || p + size > b.size() || u32(b, p + 4) != kStorageVersion) return std::nullopt;
    Storage s;
    std::copy(b.begin() + long(p + 8), b.begin() + long(p + 24), s.format.begin());
    const size_t end = p + size;
    size_t v = p + 24;
    while (v + 4 <= end) {
      const uint32_t valueSize = u32(b, v);
      if (valueSize == 0) break;
      if (valueSize < 9 || v + valueSize > end) return std::nullopt;
      s.values.push_back({u32(b, v + 4), std::vector<uint8_t>(b.begin() + long(v + 9), b.begin() + long(v + valueSize))});
      v += valueSize;
    }
    storages.push_back(std::move(s));
    p = end;
  }
  return storages;
}

std::vector<uint8_t> encode(const std::vector<Storage>& storages) {
  std::vector<uint8_t> out;
  for (const auto& s : storages) {
    std::vector<uint8_t> body;
    for (const auto& v : s.values) {
      put32(body, uint32_t(9 + v.typed.size()));
      put32(body, v.id);
      body.push_back(0);
      body.insert(body.end(), v.typed.begin(), v.typed.end());
    }
    put32(body, 0);
    put32(out, uint32_t(24 + body.size()));
    put32(out, kStorageVersion);
    out.insert(out.end(), s.format.begin(), s.format.end());
    out.insert(out.end(), body.begin(), body.end());
  }
  put32(out, 0);
  return out;
}

bool setTyped(ShellLink& link, std::string_view format, uint32_t id, std::vector<uint8_t> typed) {
  auto guid = parseGuid(format);
  if (!guid) return false;
  ShellLinkExtraBlock* block = nullptr;
  for (auto& b : link.extraData)
    if (b.signature == kPropertyStoreSignature) block = &b;
  std::vector<Storage> storages;
  if (block) {
    auto decoded = decode(block->data);
    if (!decoded) return false;
    storages = std::move(*decoded);
  } else {
    link.extraData.push_back({kPropertyStoreSignature, {}});
    block = &link.extraData.back();
  }
  Storage* storage = nullptr;
  for (auto& s : storages)
    if (s.format == *guid) storage = &s;
  if (!storage) storage = &storages.emplace_back(Storage{*guid, {}});
  Value* value = nullptr;
  for (auto& v : storage->values)
    if (v.id == id) value = &v;
  if (!value) value = &storage->values.emplace_back(Value{id, {}});
  value->typed = std::move(typed);
  block->data = encode(storages);
  return true;
}

std::optional<std::vector<uint8_t>> findTyped(const ShellLink& link, std::string_view format, uint32_t id) {
  auto guid = parseGuid(format);
  if (!guid) return std::nullopt;
  for (const auto& b : link.extraData) {
    if (b.signature != kPropertyStoreSignature) continue;
    auto decoded = decode(b.data);
    if (!decoded) return std::nullopt;
    for (const auto& s : *decoded)
      for (const auto& v : s.values)
        if (s.format == *guid && v.id == id) return v.typed;
  }
  return std::nullopt;
}

}  // namespace

bool setLinkTextProperty(ShellLink& link, std::string_view format, uint32_t id, std::string_view value) {
  const std::u16string text = platform::text::AnsiToUtf16(value);
  std::vector<uint8_t> typed;
  put16(typed, kVtLpwstr);
  put16(typed, 0);
  put32(typed, uint32_t(text.size() + 1));
  for (char16_t c : text) put16(typed, uint16_t(c));
  put16(typed, 0);
  while (typed.size() % 4) typed.push_back(0);
  return setTyped(link, format, id, std::move(typed));
}

bool setLinkBoolProperty(ShellLink& link, std::string_view format, uint32_t id, bool value) {
  std::vector<uint8_t> typed;
  put16(typed, kVtBool);
  put16(typed, 0);
  put16(typed, value ? 0xFFFF : 0);
  put16(typed, 0);
  return setTyped(link, format, id, std::move(typed));
}

std::optional<std::string> linkTextProperty(const ShellLink& link, std::string_view format, uint32_t id) {
  const auto typed = findTyped(link, format, id);
  if (!typed || typed->size() < 8 || ((*typed)[0] | (*typed)[1] << 8) != kVtLpwstr) return std::nullopt;
  const uint32_t count = u32(*typed, 4);
  std::u16string text;
  for (uint32_t i = 0; i < count && 8 + 2 * size_t(i) + 1 < typed->size(); ++i) {
    const char16_t c = char16_t((*typed)[8 + 2 * i] | (*typed)[9 + 2 * i] << 8);
    if (c == 0) break;
    text += c;
  }
  return platform::text::Utf16ToAnsi(text);
}

std::optional<bool> linkBoolProperty(const ShellLink& link, std::string_view format, uint32_t id) {
  const auto typed = findTyped(link, format, id);
  if (!typed || typed->size() < 6 || ((*typed)[0] | (*typed)[1] << 8) != kVtBool) return std::nullopt;
  return ((*typed)[4] | (*typed)[5]) != 0;
}

}  // namespace platform::machine
