#include "platform/com/registry_access.h"

#include <vector>

#include "platform/com/error.h"

namespace platform::com::reg {

namespace {

using namespace platform::machine;

[[noreturn]] void fail(long status, std::string_view what, std::string_view key) {
  throw ComError(static_cast<int32_t>(status), "COM registry",
                 std::string(what) + " failed for " + std::string(key) + " (status " + std::to_string(status) + ")");
}

class Key {
 public:
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = 0;
};

void set(HKEY root, std::string_view key, std::string_view name, RegType type, const uint8_t* data, uint32_t size) {
  Key k;
  if (long s = RegCreateKeyEx(root, key, 0, kKeyWrite, k.out()); s != kErrorSuccess) fail(s, "RegCreateKeyEx", key);
  if (long s = RegSetValueEx(k.get(), name, type, data, size); s != kErrorSuccess) fail(s, "RegSetValueEx", key);
}

std::optional<std::vector<uint8_t>> get(HKEY root, std::string_view key, std::string_view name, RegType want) {
  Key k;
  if (RegOpenKeyEx(root, key, 0, kKeyRead, k.out()) != kErrorSuccess) return std::nullopt;
  RegType type = RegType::None;
  uint32_t size = 0;
  if (RegQueryValueEx(k.get(), name, &type, nullptr, &size) != kErrorSuccess || type != want) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (RegQueryValueEx(k.get(), name, &type, data.data(), &size) != kErrorSuccess) return std::nullopt;
  data.resize(size);
  return data;
}

}  // namespace

void setString(HKEY root, std::string_view key, std::string_view name, std::string_view value) {
  std::string data(value);
  set(root, key, name, RegType::Sz, reinterpret_cast<const uint8_t*>(data.c_str()),
      static_cast<uint32_t>(data.size() + 1));
}

void setDword(HKEY root, std::string_view key, std::string_view name, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  set(root, key, name, RegType::Dword, bytes, 4);
}

std::optional<std::string> getString(HKEY root, std::string_view key, std::string_view name) {
  auto data = get(root, key, name, RegType::Sz);
  if (!data) return std::nullopt;
  std::string s(data->begin(), data->end());
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::optional<uint32_t> getDword(HKEY root, std::string_view key, std::string_view name) {
  auto data = get(root, key, name, RegType::Dword);
  if (!data || data->size() != 4) return std::nullopt;
  const auto& b = *data;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

bool keyExists(HKEY root, std::string_view key) {
  Key k;
  return RegOpenKeyEx(root, key, 0, kKeyRead, k.out()) == kErrorSuccess;
}

std::vector<std::string> subKeys(HKEY root, std::string_view key) {
  std::vector<std::string> names;
  Key k;
  if (RegOpenKeyEx(root, key, 0, kKeyRead, k.out()) != kErrorSuccess) return names;
  std::string name;
  for (uint32_t i = 0; RegEnumKeyEx(k.get(), i, &name) == kErrorSuccess; ++i) names.push_back(name);
  return names;
}

void setVariant(HKEY root, std::string_view key, std::string_view name, const Variant& value) {
  switch (value.type()) {
    case VarType::Empty: {
      Key k;
      if (RegOpenKeyEx(root, key, 0, kKeyWrite, k.out()) == kErrorSuccess) RegDeleteValue(k.get(), name);
      return;
    }
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return setDword(root, key, name, static_cast<uint32_t>(CLng(value)));
    case VarType::Long64: {
      const auto v = static_cast<uint64_t>(value.get<int64_t>());
      uint8_t bytes[8];
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
      return set(root, key, name, RegType::Qword, bytes, 8);
    }
    case VarType::Boolean: {
      const uint8_t b = value.get<bool>() ? 1 : 0;
      return set(root, key, name, RegType::Binary, &b, 1);
    }
    default: return setString(root, key, name, CStr(value));
  }
}

std::vector<std::pair<std::string, Variant>> variants(HKEY root, std::string_view key) {
  std::vector<std::pair<std::string, Variant>> out;
  Key k;
  if (RegOpenKeyEx(root, key, 0, kKeyRead, k.out()) != kErrorSuccess) return out;
  std::string name;
  RegType type;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; RegEnumValue(k.get(), i, &name, &type, &data) == kErrorSuccess; ++i) {
    uint64_t n = 0;
    for (size_t b = 0; b < data.size() && b < 8; ++b) n |= uint64_t{data[b]} << (8 * b);
    switch (type) {
      case RegType::Dword: out.emplace_back(name, Variant(static_cast<int32_t>(static_cast<uint32_t>(n)))); break;
      case RegType::Qword: out.emplace_back(name, Variant(static_cast<int64_t>(n))); break;
      case RegType::Binary: out.emplace_back(name, Variant(n != 0)); break;
      default: {
        std::string s(data.begin(), data.end());
        if (!s.empty() && s.back() == '\0') s.pop_back();
        out.emplace_back(name, Variant(std::move(s)));
      }
    }
  }
  return out;
}

void deleteTree(HKEY root, std::string_view key) {
  long s = RegDeleteTree(root, key);
  if (s != kErrorSuccess && s != kErrorFileNotFound) fail(s, "RegDeleteTree", key);
}

}  // namespace platform::com::reg
