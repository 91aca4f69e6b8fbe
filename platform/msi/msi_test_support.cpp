#include "platform/msi/msi_test_support.h"

#include "platform/msi/database_api.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/registry.h"
#include "platform/machine/windows_path.h"

#ifndef QEL_SOURCE_DIR
#define QEL_SOURCE_DIR "."
#endif

namespace platform::msi::testing {

namespace m = platform::machine;

std::filesystem::path buildPackage(const std::string& name, const std::filesystem::path& folder,
                                   const std::string& extraArguments) {
  std::filesystem::path source = std::filesystem::path(QEL_SOURCE_DIR) / "platform/msi/testdata";
  std::filesystem::create_directories(folder);
  std::filesystem::path out = folder / (name + ".msi");
  std::string command = "cd '" + source.string() + "' && wixl -o '" + out.string() + "' " + extraArguments + " '" +
                        name + ".wxs' 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("wixl failed: " + command);
  return out;
}

std::string placeInMachine(const std::filesystem::path& hostFile, const std::string& windowsPath) {
  std::string folder = windowsPath.substr(0, windowsPath.rfind('\\'));
  m::SHCreateDirectoryEx(folder);
  auto host = m::resolveWindowsPath(windowsPath);
  if (!host) throw std::runtime_error("bad path " + windowsPath);
  std::filesystem::copy_file(hostFile, *host, std::filesystem::copy_options::overwrite_existing);
  return windowsPath;
}

void addAssemblyTables(const std::string& packagePath,
                       const std::vector<std::pair<std::string, std::string>>& namesAndVersions,
                       const std::string& publicKeyToken) {
  MSIHANDLE db = 0;
  if (MsiOpenDatabase(packagePath, kDbOpenTransact, &db) != 0) throw std::runtime_error("cannot open " + packagePath);
  auto exec = [&](const std::string& sql, const std::vector<std::string>& params) {
    MSIHANDLE view = 0, record = 0;
    if (MsiDatabaseOpenView(db, sql, &view) != 0) throw std::runtime_error("bad query " + sql);
    if (!params.empty()) {
      record = MsiCreateRecord(uint32_t(params.size()));
      for (size_t i = 0; i < params.size(); ++i) MsiRecordSetString(record, uint32_t(i + 1), params[i]);
    }
    const uint32_t rc = MsiViewExecute(view, record);
    if (record) MsiCloseHandle(record);
    MsiViewClose(view);
    MsiCloseHandle(view);
    if (rc != 0) throw std::runtime_error("failed query " + sql);
  };
  exec("CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, `File_Manifest` "
       "CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)", {});
  exec("CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, `Value` "
       "CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)", {});
  int n = 0;
  for (const auto& [name, version] : namesAndVersions) {
    const std::string component = "Comp'" + std::to_string(++n);
    exec("INSERT INTO `MsiAssembly` (`Component_`, `Feature_`, `Attributes`) VALUES (?, 'Complete', 0)", {component});
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Name", name}, {"Version", version}, {"PublicKeyToken", publicKeyToken}, {"Culture", "neutral"}})
      exec("INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES (?, ?, ?)", {component, key, value});
  }
  const uint32_t committed = MsiDatabaseCommit(db);
  MsiCloseHandle(db);
  if (committed != 0) throw std::runtime_error("cannot commit " + packagePath);
}

void runSql(const std::string& packagePath, const std::vector<std::string>& statements) {
  MSIHANDLE db = 0;
  if (MsiOpenDatabase(packagePath, kDbOpenTransact, &db) != 0) throw std::runtime_error("cannot open " + packagePath);
  for (const std::string& sql : statements) {
    MSIHANDLE view = 0;
    const bool opened = MsiDatabaseOpenView(db, sql, &view) == 0;
    const bool ran = opened && MsiViewExecute(view, 0) == 0;
    if (opened) {
      MsiViewClose(view);
      MsiCloseHandle(view);
    }
    if (!ran) {
      MsiCloseHandle(db);
      throw std::runtime_error("failed query " + sql);
    }
  }
  const uint32_t committed = MsiDatabaseCommit(db);
  MsiCloseHandle(db);
  if (committed != 0) throw std::runtime_error("cannot commit " + packagePath);
}

namespace {

void walkKey(m::HKEY root, const std::string& rootName, const std::string& key, std::map<std::string, std::string>* out) {
  m::HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | m::kKeyWow64_64Key, &h) != 0) return;
  std::string path = rootName + (key.empty() ? "" : "\\" + key);
  (*out)["K " + path] = "";
  std::string name;
  m::RegType type;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; m::RegEnumValue(h, i, &name, &type, &data) == 0; ++i) {
    std::ostringstream v;
    v << static_cast<uint32_t>(type) << ":" << std::string(data.begin(), data.end());
    (*out)["V " + path + " :: " + name] = v.str();
  }
  std::vector<std::string> children;
  for (uint32_t i = 0; m::RegEnumKeyEx(h, i, &name) == 0; ++i) children.push_back(name);
  m::RegCloseKey(h);
  for (const std::string& c : children) walkKey(root, rootName, key.empty() ? c : key + "\\" + c, out);
}

}  // namespace

std::map<std::string, std::string> machineSnapshot() {
  std::map<std::string, std::string> out;
  walkKey(m::HKEY_LOCAL_MACHINE, "HKLM", "", &out);
  walkKey(m::HKEY_USERS, "HKU", "", &out);
  std::filesystem::path drives = m::machineRoot() / "drives";
  for (auto it = std::filesystem::recursive_directory_iterator(drives); it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string rel = std::filesystem::relative(it->path(), drives).string();
    if (it->is_directory()) {
      out["D " + rel] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out["F " + rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

std::string snapshotDifference(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end()) out += "- " + k + "\n";
    else if (it->second != v) out += "~ " + k + "\n";
  }
  for (const auto& [k, v] : after)
    if (!before.count(k)) out += "+ " + k + "\n";
  return out;
}

}  // namespace platform::msi::testing
