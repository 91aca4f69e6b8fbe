#include "platform/db/odbc_installer.h"

#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"

namespace platform::db {
namespace {

namespace pm = platform::machine;

constexpr const char* kDataSourcesKey = "SOFTWARE\\ODBC\\ODBC.INI";
constexpr const char* kDriversKey = "SOFTWARE\\ODBC\\ODBCINST.INI";
constexpr uint32_t kKeyRead = 0x20019, kKeyAllAccess = 0xF003F;

std::optional<std::string> readText(pm::HKEY root, const std::string& key, std::string_view name) {
  return pm::readRegistryText(root, key, name);
}

bool setText(pm::HKEY key, std::string_view name, std::string_view value) {
  std::string bytes(value);
  bytes.push_back('\0');
  return pm::RegSetValueEx(key, name, pm::RegType::Sz, reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size())) == 0;
}

std::vector<std::pair<std::string, std::string>> splitAttributes(std::string_view list) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\0', start);
    if (end == std::string_view::npos) end = list.size();
    if (end == start) break;  // the empty entry ends the list
    const std::string_view entry = list.substr(start, end - start);
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos)
      out.push_back({std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1))});
    start = end + 1;
  }
  return out;
}

}  // namespace

bool SQLConfigDataSource(uintptr_t, int request, std::string_view driver, std::string_view attributes) {
  if (request < kOdbcAddDsn || request > kOdbcRemoveSysDsn) return false;
  const pm::HKEY root = request >= kOdbcAddSysDsn ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER;
  const int kind = (request - 1) % 3;  // 0 add, 1 configure, 2 remove
  std::string dsn;
  auto pairs = splitAttributes(attributes);
  for (auto it = pairs.begin(); it != pairs.end();)
    if (platform::text::AnsiSameText(it->first, "DSN")) {
      dsn = it->second;
      it = pairs.erase(it);
    } else {
      ++it;
    }
  if (dsn.empty() || dsn.find('\\') != std::string::npos) return false;
  const std::string sourceKey = std::string(kDataSourcesKey) + "\\" + dsn;
  const std::string listKey = std::string(kDataSourcesKey) + "\\ODBC Data Sources";
  pm::HKEY handle = 0;
  if (kind == 2) {
    // The list's line goes first and the key last, so that a removal cut short (a full disk) is found again by
    // the next one; a line left without its key goes too.
    const bool exists = pm::RegOpenKeyEx(root, sourceKey, 0, kKeyRead, &handle) == 0;
    if (exists) pm::RegCloseKey(handle);
    long listed = pm::kErrorFileNotFound;
    if (pm::RegOpenKeyEx(root, listKey, 0, kKeyAllAccess, &handle) == 0) {
      listed = pm::RegDeleteValue(handle, dsn);
      pm::RegCloseKey(handle);
    }
    if (!exists || (listed != 0 && listed != pm::kErrorFileNotFound)) return false;
    return pm::RegDeleteTree(root, sourceKey) == 0;
  }
  const auto driverFile = readText(pm::HKEY_LOCAL_MACHINE, std::string(kDriversKey) + "\\" + std::string(driver), "Driver");
  if (!driverFile) return false;
  if (kind == 1) {
    if (pm::RegOpenKeyEx(root, sourceKey, 0, kKeyRead, &handle) != 0) return false;
    pm::RegCloseKey(handle);
  }
  if (pm::RegCreateKeyEx(root, sourceKey, 0, kKeyAllAccess, &handle) != 0) return false;
  bool ok = setText(handle, "Driver", *driverFile);
  for (const auto& [name, value] : pairs) ok = ok && setText(handle, name, value);
  pm::RegCloseKey(handle);
  if (!ok || pm::RegCreateKeyEx(root, listKey, 0, kKeyAllAccess, &handle) != 0) return false;
  ok = setText(handle, dsn, driver);
  pm::RegCloseKey(handle);
  return ok;
}

std::optional<ResolvedDataSource> resolveDataSource(std::string_view name) {
  if (name.empty() || name.find('\\') != std::string_view::npos) return std::nullopt;
  for (pm::HKEY root : {pm::HKEY_CURRENT_USER, pm::HKEY_LOCAL_MACHINE}) {
    const std::string key = std::string(kDataSourcesKey) + "\\" + std::string(name);
    const auto driverName = readText(root, std::string(kDataSourcesKey) + "\\ODBC Data Sources", name);
    pm::HKEY handle = 0;
    if (!driverName || pm::RegOpenKeyEx(root, key, 0, kKeyRead, &handle) != 0) continue;
    ResolvedDataSource resolved;
    std::string value;
    pm::RegType type{};
    std::vector<uint8_t> data;
    for (uint32_t i = 0; pm::RegEnumValue(handle, i, &value, &type, &data) == 0; ++i) {
      if (type != pm::RegType::Sz || platform::text::AnsiSameText(value, "Driver")) continue;
      std::string text(data.begin(), data.end());
      while (!text.empty() && text.back() == '\0') text.pop_back();
      resolved.attributes.push_back({value, text});
    }
    pm::RegCloseKey(handle);
    const auto unixDriver = readText(pm::HKEY_LOCAL_MACHINE, std::string(kDriversKey) + "\\" + *driverName, "UnixODBCDriver");
    if (!unixDriver || unixDriver->empty()) return std::nullopt;
    resolved.unixDriver = *unixDriver;
    return resolved;
  }
  return std::nullopt;
}

}  // namespace platform::db
