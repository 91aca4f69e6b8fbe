#include "platform/msi/msi_test_support.h"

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
