#include "platform/msi/registration.h"

#include "platform/machine/profile.h"
#include "platform/msi/installer.h"
#include "platform/text/ansi_case.h"

namespace platform::msi {

namespace m = platform::machine;

ProductContext machineContext() {
  ProductContext c;
  c.perMachine = true;
  c.sid = "S-1-5-18";
  c.classesRoot = m::HKEY_LOCAL_MACHINE;
  c.productsKey = "SOFTWARE\\Classes\\Installer\\Products";
  c.featuresKey = "SOFTWARE\\Classes\\Installer\\Features";
  c.upgradeCodesKey = "SOFTWARE\\Classes\\Installer\\UpgradeCodes";
  c.userDataKey = std::string(kInstallerKey) + "\\UserData\\" + c.sid;
  return c;
}

ProductContext userContext() {
  ProductContext c;
  c.perMachine = false;
  c.sid = m::currentProfile().userSid;
  c.classesRoot = m::HKEY_CURRENT_USER;
  c.productsKey = "Software\\Microsoft\\Installer\\Products";
  c.featuresKey = "Software\\Microsoft\\Installer\\Features";
  c.upgradeCodesKey = "Software\\Microsoft\\Installer\\UpgradeCodes";
  c.userDataKey = std::string(kInstallerKey) + "\\UserData\\" + c.sid;
  return c;
}

bool keyExists(HKEY root, uint32_t view, const std::string& key) {
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return false;
  m::RegCloseKey(h);
  return true;
}

std::optional<std::string> readText(HKEY root, uint32_t view, const std::string& key, const std::string& name) {
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return std::nullopt;
  uint32_t size = 0;
  m::RegType type;
  std::optional<std::string> out;
  if (m::RegQueryValueEx(h, name, &type, nullptr, &size) == m::kErrorSuccess) {
    std::string data(size, '\0');
    if (m::RegQueryValueEx(h, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size) == m::kErrorSuccess) {
      data.resize(size);
      if (type == m::RegType::Dword && data.size() == 4) {
        uint32_t v = static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8 |
                     static_cast<uint8_t>(data[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(data[3])) << 24;
        out = std::to_string(v);
      } else {
        while (!data.empty() && data.back() == '\0') data.pop_back();
        out = data;
      }
    }
  }
  m::RegCloseKey(h);
  return out;
}

std::vector<std::pair<std::string, std::string>> readTextValues(HKEY root, uint32_t view, const std::string& key) {
  std::vector<std::pair<std::string, std::string>> out;
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return out;
  std::string name;
  m::RegType type;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; m::RegEnumValue(h, i, &name, &type, &data) == m::kErrorSuccess; ++i) {
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    out.emplace_back(name, text);
  }
  m::RegCloseKey(h);
  return out;
}

std::vector<std::string> subKeys(HKEY root, uint32_t view, const std::string& key) {
  std::vector<std::string> out;
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return out;
  std::string name;
  for (uint32_t i = 0; m::RegEnumKeyEx(h, i, &name) == m::kErrorSuccess; ++i) out.push_back(name);
  m::RegCloseKey(h);
  return out;
}

std::optional<ProductContext> installedContext(std::string_view productCode) {
  std::string packed = packGuid(productCode);
  if (packed.empty()) return std::nullopt;
  for (ProductContext c : {machineContext(), userContext()}) {
    if (keyExists(m::HKEY_LOCAL_MACHINE, kInstallerView, c.userDataKey + "\\Products\\" + packed + "\\InstallProperties"))
      return c;
  }
  return std::nullopt;
}

std::optional<ProductContext> advertisedContext(std::string_view productCode) {
  std::string packed = packGuid(productCode);
  if (packed.empty()) return std::nullopt;
  for (ProductContext c : {machineContext(), userContext()}) {
    if (keyExists(c.classesRoot, kInstallerView, c.productsKey + "\\" + packed)) return c;
  }
  return std::nullopt;
}

std::string packGuid(std::string_view guid) {
  std::string g;
  for (char c : guid)
    if (c != '{' && c != '}' && c != '-') g.push_back(platform::text::AnsiUpperChar(c));
  if (g.size() != 32 || guid.size() != 38) return {};
  for (char c : g)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  std::string out;
  out.append(g.rbegin() + 24, g.rend());          // 8
  out.append(g.rbegin() + 20, g.rbegin() + 24);   // 4
  out.append(g.rbegin() + 16, g.rbegin() + 20);   // 4
  for (size_t i = 16; i < 32; i += 2) {
    out.push_back(g[i + 1]);
    out.push_back(g[i]);
  }
  return out;
}

std::string unpackGuid(std::string_view packed) {
  if (packed.size() != 32) return {};
  std::string p(packed);
  std::string g;
  g.append(p.rbegin() + 24, p.rend());
  g.append(p.rbegin() + 20, p.rbegin() + 24);
  g.append(p.rbegin() + 16, p.rbegin() + 20);
  for (size_t i = 16; i < 32; i += 2) {
    g.push_back(p[i + 1]);
    g.push_back(p[i]);
  }
  return "{" + g.substr(0, 8) + "-" + g.substr(8, 4) + "-" + g.substr(12, 4) + "-" + g.substr(16, 4) + "-" +
         g.substr(20) + "}";
}

}  // namespace platform::msi
