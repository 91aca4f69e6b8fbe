#include "tools/machine/reg_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text/ansi_codepage.h"

namespace machine_tool {
namespace pm = platform::machine;
namespace {

struct TypeNameEntry { RegType type; const char* name; };
constexpr TypeNameEntry kTypeNames[] = {
    {RegType::None, "REG_NONE"},     {RegType::Sz, "REG_SZ"},         {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"}, {RegType::Dword, "REG_DWORD"},   {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::Link, "REG_LINK"},     {RegType::MultiSz, "REG_MULTI_SZ"}, {RegType::Qword, "REG_QWORD"},
};

std::string hexByte(uint8_t byte) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02x", byte);
  return buffer;
}

// regedit escapes backslashes and quotes in names and string data.
std::string quoted(std::string_view ansi) {
  std::string out = "\"";
  for (char c : ansi) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ that regedit writes as a quoted string: the text, one terminating NUL, no other NUL.
bool isPlainString(const std::vector<uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  return std::find(data.begin(), data.end() - 1, 0) == data.end() - 1;
}

std::string hexLine(const std::string& prefix, const std::vector<uint8_t>& bytes) {
  // Lines stay within 80 columns: a continuation is a backslash, a line end and two blanks.
  std::string line = prefix;
  size_t column = prefix.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string item = hexByte(bytes[i]) + (i + 1 < bytes.size() ? "," : "");
    if (column + item.size() > 78 && i > 0) {
      line += "\\\r\n  ";
      column = 2;
    }
    line += item;
    column += item.size();
  }
  return line;
}

// Text data as the Unicode registry holds it (regedit writes hex(2) and hex(7) as UTF-16LE bytes).
std::vector<uint8_t> utf16Bytes(const std::vector<uint8_t>& ansi) {
  std::string le = platform::text::AnsiToUtf16LeBytes(std::string_view(reinterpret_cast<const char*>(ansi.data()),
                                                                       ansi.size()));
  return std::vector<uint8_t>(le.begin(), le.end());
}

std::string utf8(std::string_view ansi) { return platform::text::AnsiToUtf8(ansi); }

long exportTree(HKEY key, const std::string& path, std::string* text) {
  *text += "[" + utf8(path) + "]\r\n";
  std::string name;
  RegType type{};
  std::vector<uint8_t> data;
  for (uint32_t i = 0;; ++i) {
    long status = pm::RegEnumValue(key, i, &name, &type, &data);
    if (status == pm::kErrorNoMoreItems) break;
    if (status != pm::kErrorSuccess) return status;
    *text += utf8(exportValueLine(name, type, data)) + "\r\n";
  }
  *text += "\r\n";
  std::vector<std::string> children;
  for (uint32_t i = 0; pm::RegEnumKeyEx(key, i, &name) == pm::kErrorSuccess; ++i) children.push_back(name);
  for (const auto& child : children) {
    HKEY sub = 0;
    if (long status = pm::RegOpenKeyEx(key, child, 0, pm::kKeyRead, &sub); status != pm::kErrorSuccess) return status;
    long status = exportTree(sub, path + "\\" + child, text);
    pm::RegCloseKey(sub);
    if (status != pm::kErrorSuccess) return status;
  }
  return pm::kErrorSuccess;
}

}  // namespace

std::string typeName(RegType type) {
  for (const auto& entry : kTypeNames)
    if (entry.type == type) return entry.name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<uint32_t>(type));
  return buffer;
}

bool parseTypeName(std::string_view name, RegType* type) {
  for (const auto& entry : kTypeNames)
    if (name == entry.name) return *type = entry.type, true;
  return false;
}

std::string exportValueLine(std::string_view name, RegType type, const std::vector<uint8_t>& data) {
  std::string prefix = (name.empty() ? std::string("@") : quoted(name)) + "=";
  switch (type) {
    case RegType::Sz:
      if (isPlainString(data))
        return prefix + quoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
      return hexLine(prefix + "hex(1):", utf16Bytes(data));
    case RegType::Dword:
      if (data.size() == 4) {
        uint32_t value;
        std::memcpy(&value, data.data(), 4);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", value);
        return prefix + "dword:" + buffer;
      }
      return hexLine(prefix + "hex(4):", data);
    case RegType::Binary: return hexLine(prefix + "hex:", data);
    case RegType::ExpandSz: return hexLine(prefix + "hex(2):", utf16Bytes(data));
    case RegType::MultiSz: return hexLine(prefix + "hex(7):", utf16Bytes(data));
    default: {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<uint32_t>(type));
      return hexLine(prefix + buffer, data);
    }
  }
}

std::string showData(RegType type, const std::vector<uint8_t>& data) {
  auto text = [&](size_t from, size_t to) {
    return std::string(reinterpret_cast<const char*>(data.data()) + from, to - from);
  };
  switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz: {
      size_t end = std::find(data.begin(), data.end(), 0) - data.begin();
      return text(0, end);
    }
    case RegType::MultiSz: {
      std::string out;
      size_t start = 0;
      for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != 0) continue;
        if (i == start) break;  // the empty item that ends the list
        out += (out.empty() ? "" : "\\0") + text(start, i);
        start = i + 1;
      }
      if (start < data.size() && data.back() != 0) out += (out.empty() ? "" : "\\0") + text(start, data.size());
      return out;
    }
    case RegType::Dword:
    case RegType::Qword:
      if (data.size() == 4 || data.size() == 8) {
        uint64_t value = 0;
        std::memcpy(&value, data.data(), data.size());
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
        return buffer;
      }
      [[fallthrough]];
    default: {
      std::string out;
      char buffer[4];
      for (uint8_t byte : data) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        out += buffer;
      }
      return out;
    }
  }
}

long exportKey(HKEY root, std::string_view subKey, uint32_t view, std::string* text) {
  HKEY key = 0;
  if (long status = pm::RegOpenKeyEx(root, subKey, 0, pm::kKeyRead | view, &key); status != pm::kErrorSuccess)
    return status;
  std::string path = pm::rootName(root);
  std::string_view rest = subKey;
  while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (!rest.empty()) path += "\\" + std::string(rest);
  *text = "Windows Registry Editor Version 5.00\r\n\r\n";
  long status = exportTree(key, path, text);
  pm::RegCloseKey(key);
  return status;
}

}  // namespace machine_tool
