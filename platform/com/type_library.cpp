#include "platform/com/type_library.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/com/registry_access.h"

namespace platform::com {

namespace {

using machine::HKEY_CLASSES_ROOT;

constexpr std::string_view kHeader = "QEL type library";

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string versionKey(const Guid& libid, uint16_t major, uint16_t minor) {
  return "TypeLib\\" + libid.str() + "\\" + hex(major) + "." + hex(minor);
}

template <class Int>
bool readNumber(std::string_view text, Int& out, int base) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string TypeLibraryText(const TypeLibraryAttributes& l) {
  std::string out(kHeader);
  out += "\r\nLIBID=" + l.libid.str() + "\r\nVERSION=" + std::to_string(l.majorVersion) + "." +
         std::to_string(l.minorVersion) + "\r\nLCID=" + std::to_string(l.lcid) + "\r\nSYSKIND=" + l.sysKind +
         "\r\nNAME=" + l.name + "\r\nHELPSTRING=" + l.helpString + "\r\nHELPFILE=" + l.helpFile + "\r\n";
  return out;
}

std::optional<TypeLibraryAttributes> ParseTypeLibrary(std::string_view text, std::string* error) {
  const auto fail = [&](std::string why) -> std::optional<TypeLibraryAttributes> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty() || lines[0] != kHeader) return fail("not a type library");
  TypeLibraryAttributes l;
  bool haveId = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("line " + std::to_string(i + 1) + " holds no \"=\"");
    const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "LIBID") {
      auto id = Guid::parse(value);
      if (!id) return fail("the LIBID is no GUID");
      l.libid = *id;
      haveId = true;
    } else if (name == "VERSION") {
      const size_t dot = value.find('.');
      if (dot == std::string_view::npos || !readNumber(value.substr(0, dot), l.majorVersion, 10) ||
          !readNumber(value.substr(dot + 1), l.minorVersion, 10))
        return fail("the VERSION is not MAJOR.MINOR");
    } else if (name == "LCID") {
      if (!readNumber(value, l.lcid, 10)) return fail("the LCID is no number");
    } else if (name == "SYSKIND") {
      if (value != "win16" && value != "win32" && value != "mac" && value != "win64")
        return fail("the SYSKIND is none of win16, win32, mac, win64");
      l.sysKind = std::string(value);
    } else if (name == "NAME") {
      l.name = std::string(value);
    } else if (name == "HELPSTRING") {
      l.helpString = std::string(value);
    } else if (name == "HELPFILE") {
      l.helpFile = std::string(value);
    }
  }
  if (!haveId) return fail("the type library has no LIBID");
  return l;
}

void RegisterTypeLib(const TypeLibraryAttributes& l, std::string_view file, std::string_view helpFolder) {
  const std::string key = versionKey(l.libid, l.majorVersion, l.minorVersion);
  reg::setString(HKEY_CLASSES_ROOT, key, "", l.helpString);
  reg::setString(HKEY_CLASSES_ROOT, key + "\\" + hex(l.lcid) + "\\" + l.sysKind, "", file);
  reg::setString(HKEY_CLASSES_ROOT, key + "\\FLAGS", "", "0");
  reg::setString(HKEY_CLASSES_ROOT, key + "\\HELPDIR", "", helpFolder);
}

bool UnRegisterTypeLib(const Guid& libid, uint16_t major, uint16_t minor, uint32_t lcid, std::string_view sysKind) {
  const std::string key = versionKey(libid, major, minor);
  const std::string localeKey = key + "\\" + hex(lcid);
  const std::string entry = localeKey + "\\" + std::string(sysKind);
  if (!reg::keyExists(HKEY_CLASSES_ROOT, entry)) return false;
  reg::deleteTree(HKEY_CLASSES_ROOT, entry);
  if (reg::subKeys(HKEY_CLASSES_ROOT, localeKey).empty()) reg::deleteTree(HKEY_CLASSES_ROOT, localeKey);
  // The version goes when no locale is left under it (FLAGS and HELPDIR belong to the version).
  bool localeLeft = false;
  for (const std::string& sub : reg::subKeys(HKEY_CLASSES_ROOT, key))
    if (sub != "FLAGS" && sub != "HELPDIR") localeLeft = true;
  if (!localeLeft) reg::deleteTree(HKEY_CLASSES_ROOT, key);
  const std::string libraryKey = "TypeLib\\" + libid.str();
  if (reg::subKeys(HKEY_CLASSES_ROOT, libraryKey).empty()) reg::deleteTree(HKEY_CLASSES_ROOT, libraryKey);
  return true;
}

std::optional<std::string> RegisteredTypeLibraryFile(const Guid& libid, uint16_t major, uint16_t minor, uint32_t lcid,
                                                     std::string_view sysKind) {
  return reg::getString(HKEY_CLASSES_ROOT, versionKey(libid, major, minor) + "\\" + hex(lcid) + "\\" +
                                               std::string(sysKind), "");
}

}  // namespace platform::com
