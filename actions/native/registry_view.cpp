#include "actions/native/registry_view.h"

#include <algorithm>
#include <cstring>

namespace actions {
namespace pm = platform::machine;
namespace {

constexpr size_t kEnumNameBuffer = 1024;

// An open key, closed when it goes out of scope.
class Key {
 public:
  long open(RegRoot root, std::string_view path, uint32_t access) {
    return pm::RegOpenKeyEx(root, path, 0, access | registryViewFlag(), &key_);
  }
  long create(RegRoot root, std::string_view path) {
    return pm::RegCreateKeyEx(root, path, 0, pm::kKeyWrite | registryViewFlag(), &key_);
  }
  ~Key() {
    if (key_) pm::RegCloseKey(key_);
  }
  pm::HKEY get() const { return key_; }

 private:
  pm::HKEY key_ = 0;
};

bool write(RegRoot root, std::string_view key, std::string_view valueName, long& error, pm::RegType type,
           const uint8_t* data, uint32_t size) {
  error = pm::kErrorSuccess;
  Key k;
  if ((error = k.create(root, key)) != pm::kErrorSuccess) return false;
  error = pm::RegSetValueEx(k.get(), valueName, type, data, size);
  return error == pm::kErrorSuccess;
}

bool writeText(RegRoot root, std::string_view key, std::string_view valueName, long& error, pm::RegType type,
               std::string_view text, size_t terminators) {
  std::string data(text);
  data.append(terminators, '\0');
  return write(root, key, valueName, error, type, reinterpret_cast<const uint8_t*>(data.data()),
               uint32_t(data.size()));
}

// Size first, then the data into a buffer of that size.
bool read(RegRoot root, std::string_view key, std::string_view valueName, long& error, pm::RegType expected,
          std::vector<uint8_t>& data) {
  error = pm::kErrorSuccess;
  Key k;
  if ((error = k.open(root, key, pm::kKeyRead)) != pm::kErrorSuccess) return false;
  pm::RegType type{};
  uint32_t size = 0;
  if ((error = pm::RegQueryValueEx(k.get(), valueName, &type, nullptr, &size)) != pm::kErrorSuccess) return false;
  if (type != expected) return false;
  std::vector<uint8_t> buffer(size);
  if ((error = pm::RegQueryValueEx(k.get(), valueName, &type, buffer.data(), &size)) != pm::kErrorSuccess)
    return false;
  if (type != expected) return false;
  buffer.resize(size);
  data = std::move(buffer);
  return true;
}

// A text value without its terminator. Only a NUL is dropped: a value stored without one keeps its last
// character.
bool readText(RegRoot root, std::string_view key, std::string_view valueName, long& error, pm::RegType type,
              std::string& text) {
  std::vector<uint8_t> data;
  if (!read(root, key, valueName, error, type, data)) return false;
  if (!data.empty() && data.back() == 0) data.pop_back();
  text.assign(data.begin(), data.end());
  return true;
}

bool splitPath(std::string_view keyAndValue, std::string_view& key, std::string_view& value) {
  size_t slash = LastCharPos('\\', keyAndValue);
  if (slash == 0) return false;
  key = keyAndValue.substr(0, slash - 1);
  value = keyAndValue.substr(slash);
  return true;
}

}  // namespace

bool RegWriteValue(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t size,
                   const uint8_t* data, pm::RegType type) {
  return write(root, key, valueName, error, type, data, size);
}

bool RegWriteString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                    std::string_view text) {
  return writeText(root, key, valueName, error, pm::RegType::Sz, text, 1);
}

bool RegWriteExpandString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                          std::string_view text) {
  return writeText(root, key, valueName, error, pm::RegType::ExpandSz, text, 1);
}

bool RegWriteMultiString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                         std::string_view text) {
  return writeText(root, key, valueName, error, pm::RegType::MultiSz, text, 2);
}

bool RegWriteDWord(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  return write(root, key, valueName, error, pm::RegType::Dword, bytes, 4);
}

bool RegWriteBinary(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                    const std::vector<uint8_t>& data) {
  return write(root, key, valueName, error, pm::RegType::Binary, data.data(), uint32_t(data.size()));
}

bool RegReadValue(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t& size,
                  std::vector<uint8_t>& data, pm::RegType type) {
  if (!read(root, key, valueName, error, type, data)) return false;
  size = uint32_t(data.size());
  return true;
}

bool RegReadString(RegRoot root, std::string_view key, std::string_view valueName, long& error, std::string& text) {
  return readText(root, key, valueName, error, pm::RegType::Sz, text);
}

bool RegReadExpandString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                         std::string& text) {
  return readText(root, key, valueName, error, pm::RegType::ExpandSz, text);
}

bool RegReadMultiStringValue(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                             std::string& text) {
  return readText(root, key, valueName, error, pm::RegType::MultiSz, text);
}

bool RegReadDWord(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t& value) {
  std::vector<uint8_t> data;
  if (!read(root, key, valueName, error, pm::RegType::Dword, data)) return false;
  // At most the four bytes of the value: longer data must not run past it.
  std::memcpy(&value, data.data(), std::min<size_t>(data.size(), 4));
  return true;
}

bool RegReadValuePath(RegRoot root, std::string_view keyAndValue, pm::RegType type, long& error, uint32_t& size,
                      std::vector<uint8_t>& data) {
  error = pm::kErrorSuccess;
  std::string_view key, value;
  if (!splitPath(keyAndValue, key, value)) return false;
  return RegReadValue(root, key, value, error, size, data, type);
}

bool RegReadMultiString(RegRoot root, std::string_view keyAndValue, std::string& text) {
  std::string_view key, value;
  long error = 0;
  return splitPath(keyAndValue, key, value) && RegReadMultiStringValue(root, key, value, error, text);
}

bool RegReadBinaryString(RegRoot root, std::string_view keyAndValue, std::string& data) {
  std::string_view key, value;
  std::vector<uint8_t> bytes;
  long error = 0;
  if (!splitPath(keyAndValue, key, value) || !read(root, key, value, error, pm::RegType::Binary, bytes)) return false;
  data.assign(bytes.begin(), bytes.end());
  return true;
}

bool RegKeyExists(RegRoot root, std::string_view key) {
  Key k;
  return k.open(root, key, pm::kKeyRead) == pm::kErrorSuccess;
}

bool RegValueExists(RegRoot root, std::string_view key, std::string_view valueName) {
  pm::RegType type;
  return RegGetValueType(root, key, valueName, type);
}

bool RegHasDefaultValue(RegRoot root, std::string_view key) { return RegValueExists(root, key, ""); }

bool RegGetValueType(RegRoot root, std::string_view key, std::string_view valueName, pm::RegType& type) {
  Key k;
  if (k.open(root, key, pm::kKeyRead) != pm::kErrorSuccess) return false;
  uint32_t size = 0;
  return pm::RegQueryValueEx(k.get(), valueName, &type, nullptr, &size) == pm::kErrorSuccess;
}

bool RegDeleteValueWow(RegRoot root, std::string_view key, std::string_view valueName, long& error) {
  error = pm::kErrorSuccess;
  Key k;
  if ((error = k.open(root, key, pm::kKeyWrite)) != pm::kErrorSuccess) return false;
  error = pm::RegDeleteValue(k.get(), valueName);
  return error == pm::kErrorSuccess;
}

bool RegDeleteKeyWow(RegRoot root, std::string_view key, long& error) {
  error = pm::RegDeleteKeyEx(root, key, registryViewFlag());
  return error == pm::kErrorSuccess;
}

bool RegEnumNames(RegRoot root, std::string_view key, std::string& names, bool subKeys) {
  names.clear();
  Key k;
  if (k.open(root, key, pm::kKeyRead) != pm::kErrorSuccess) return false;
  std::string name;
  for (uint32_t i = 0;; ++i) {
    long status = subKeys ? pm::RegEnumKeyEx(k.get(), i, &name) : pm::RegEnumValue(k.get(), i, &name, nullptr, nullptr);
    if (status != pm::kErrorSuccess || name.size() >= kEnumNameBuffer) break;
    if (name.empty()) continue;  // the default value
    if (!names.empty()) names += "\r\n";
    names += name;
  }
  return true;
}

bool RegEnumValueNames(RegRoot root, std::string_view key, std::string& names) {
  return RegEnumNames(root, key, names, false);
}

bool RegEnumSubKeyNames(RegRoot root, std::string_view key, std::string& names) {
  return RegEnumNames(root, key, names, true);
}

void HexToBytes(std::string_view hexText, std::vector<uint8_t>& bytes) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.assign(hexText.size() / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int high = digit(hexText[2 * i]), low = digit(hexText[2 * i + 1]);
    if (high < 0 || low < 0) break;
    bytes[i] = uint8_t(high << 4 | low);
  }
}

}  // namespace actions
