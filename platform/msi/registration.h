// Where the installer keeps what it knows about products (keys as Windows keeps them), and the reading side
// that product-state queries, removal and repair use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry.h"

namespace platform::msi {

using platform::machine::HKEY;

// The installation context of a registered product.
struct ProductContext {
  bool perMachine = true;
  std::string sid;           // S-1-5-18 for per-machine, else the user's SID
  HKEY classesRoot;          // HKLM (SOFTWARE\Classes\Installer) or HKCU (Software\Microsoft\Installer)
  std::string productsKey;   // ...\Products
  std::string featuresKey;   // ...\Features
  std::string upgradeCodesKey;
  std::string userDataKey;   // HKLM SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\<sid>
};

ProductContext machineContext();
ProductContext userContext();

// Every Installer key is in the 64-bit view.
inline constexpr uint32_t kInstallerView = platform::machine::kKeyWow64_64Key;
inline constexpr const char* kInstallerKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::optional<std::string> readText(HKEY root, uint32_t view, const std::string& key, const std::string& name);
std::vector<std::pair<std::string, std::string>> readTextValues(HKEY root, uint32_t view, const std::string& key);
std::vector<std::string> subKeys(HKEY root, uint32_t view, const std::string& key);
bool keyExists(HKEY root, uint32_t view, const std::string& key);

// The context the product is installed in (InstallProperties present), or advertised in (Products key only).
std::optional<ProductContext> installedContext(std::string_view productCode);
std::optional<ProductContext> advertisedContext(std::string_view productCode);

}  // namespace platform::msi
