#include "platform/iis/sites.h"

#include <charconv>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/iis/adsi.h"
#include "platform/iis/metabase.h"
#include "platform/machine/registry.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"

namespace platform::iis {
namespace {

namespace com = platform::com;
namespace pm = platform::machine;
using Object = std::shared_ptr<AdsObject>;

std::mutex gHostMutex;
std::string gHost = "localhost";

Object service() { return AdsObject::bind("IIS://" + IISHostName() + "/w3svc"); }
Object siteObject(int site) { return AdsObject::bind("IIS://" + IISHostName() + "/w3svc/" + std::to_string(site)); }
Object folderObject(int site, std::string_view folder) {
  return AdsObject::bind("IIS://" + IISHostName() + "/w3svc/" + std::to_string(site) + "/" + IISFolderKey(folder));
}
Object propertyObject(int site, bool siteLevel, std::string_view folder) {
  return siteLevel ? siteObject(site) : folderObject(site, folder);
}

std::optional<int> decimal(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void put(const Object& o, const char* name, com::Variant value) { o->put(name, value); }

}  // namespace

void SetIISHostName(std::string_view host) {
  std::lock_guard lock(gHostMutex);
  gHost = std::string(host);
}

std::string IISHostName() {
  std::lock_guard lock(gHostMutex);
  return gHost;
}

std::string IISFolderKey(std::string_view folder) { return folder.empty() ? "Root" : "Root/" + std::string(folder); }

int webServerLevel() {
  pm::HKEY key = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, pm::kKeyRead, &key) != 0) return -1;
  const auto dword = [&](const char* name) -> std::optional<uint32_t> {
    uint32_t value = 0, size = sizeof value;
    pm::RegType type = pm::RegType::None;
    if (pm::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size) != 0 ||
        type != pm::RegType::Dword || size != sizeof value)
      return std::nullopt;
    return value;
  };
  const auto major = dword("MajorVersion"), minor = dword("MinorVersion");
  pm::RegCloseKey(key);
  if (!major || !minor) return -1;
  return static_cast<int>(*major * 10 + *minor);
}

std::string IISGetSiteList() {
  std::string list;
  try {
    bool first = true;
    for (const auto& child : service()->children()) {
      if (!platform::text::SameText(child->className(), "IIsWebServer")) continue;
      list += (first ? "" : "$NEWLINE$") + valueText(child->get("ServerComment"));
      first = false;
    }
  } catch (const std::exception&) {
    // the part collected stays
  }
  return list;
}

int IISGetSiteIndex(std::string_view serverComment) {
  try {
    for (const auto& child : service()->children()) {
      if (!platform::text::SameText(child->className(), "IIsWebServer")) continue;
      if (valueText(child->get("ServerComment")) == serverComment) return decimal(child->name()).value_or(0);
    }
  } catch (const std::exception&) {
  }
  return 0;
}

bool IISGetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value,
                    bool) {
  try {
    value = valueText(propertyObject(site, siteLevel, folder)->get(property));
    return true;
  } catch (const std::exception&) {
    value = "!ERROR!";
    return false;
  }
}

bool IISSetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                    std::string_view value, bool) {
  try {
    auto o = propertyObject(site, siteLevel, folder);
    o->put(property, com::Variant(value));
    o->setInfo();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int GetFreeIISSiteNumber() {
  try {
    auto web = service();
    int n = 1;
    for (;; ++n) {
      try {
        siteObject(n);
      } catch (const com::ComError&) {
        return n;
      }
    }
  } catch (const std::exception&) {
    return -1;
  }
}

bool IISCreateSite(const SiteRequest& r) {
  try {
    const int number = decimal(r.site_number).value_or(0) > 0 ? *decimal(r.site_number) : GetFreeIISSiteNumber();
    if (number < 1) return false;
    auto web = service();
    Object site;
    try {
      site = siteObject(number);
    } catch (const com::ComError&) {
      site = web->create("IIsWebServer", std::to_string(number));
    }
    put(site, "ServerComment", com::Variant(r.description));
    if (!r.port.empty()) put(site, "ServerBindings", com::Variant(r.ip + ":" + r.port + ":" + r.host_header));
    if (!r.ssl_port.empty()) put(site, "SecureBindings", com::Variant(r.ip + ":" + r.ssl_port + ":" + r.host_header));
    put(site, "ConnectionTimeout", com::Variant(int32_t{r.connection_timeout}));
    put(site, "AllowKeepAlive", com::Variant(r.allow_keep_alive));
    if (r.logging) {
      put(site, "LogType", com::Variant(int32_t{1}));
      put(site, "DontLog", com::Variant(false));
    } else {
      put(site, "LogType", com::Variant(int32_t{0}));
    }
    try {
      if (r.enable_asp) web->enableWebServiceExtension("ASP");
    } catch (const std::exception&) {
    }
    try {
      if (r.enable_exe) web->enableExtensionFile("*.exe");
    } catch (const std::exception&) {
    }
    if (r.enable_asp || r.enable_exe) web->setInfo();
    put(site, "MaxConnections", com::Variant(int32_t{r.unlimited ? -1 : r.max_connections}));
    put(site, "ServerSize", com::Variant(int32_t{r.server_size}));
    site->setInfo();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IISCreateVirtualFolder(const FolderRequest& r, bool isolationAsGiven) {
  try {
    const std::string path = IISFolderKey(r.folder_path);
    auto site = siteObject(r.site);
    Object folder;
    try {
      folder = folderObject(r.site, r.folder_path);
    } catch (const com::ComError&) {
      folder = site->create("IIsWebVirtualDir", path);
    }
    put(folder, "Path", com::Variant(r.physical_path));
    put(folder, "AccessSource", com::Variant(r.access_source));
    put(folder, "AccessRead", com::Variant(r.access_read));
    put(folder, "AccessWrite", com::Variant(r.access_write));
    put(folder, "EnableDirBrowsing", com::Variant(r.dir_browsing));
    put(folder, "DontLog", com::Variant(!r.log_visits));
    put(folder, "ContentIndexed", com::Variant(r.content_indexed));
    std::string pool = r.app_pool;
    if (!pool.empty()) {
      try {
        try {
          AdsObject::bind("IIS://" + IISHostName() + "/w3svc/AppPools/" + pool);
        } catch (const com::ComError&) {
          auto created = AdsObject::bind("IIS://" + IISHostName() + "/w3svc/AppPools")->create("IIsApplicationPool", pool);
          created->setInfo();
        }
      } catch (const std::exception&) {
        pool.clear();
      }
      if (!pool.empty()) put(folder, "AppPoolId", com::Variant(pool));
    }
    if (r.isolation != 0) {
      folder->appCreate2(isolationAsGiven ? r.isolation : r.isolation == 1 ? 0 : r.isolation == 3 ? 1 : r.isolation);
      put(folder, "AppFriendlyName", com::Variant(r.app_pool));
    }
    put(folder, "AccessScript", com::Variant(r.execute_permissions > 0));
    put(folder, "AccessExecute", com::Variant(r.execute_permissions > 1));
    put(folder, "EnableDefaultDoc", com::Variant(r.enable_default_doc));
    put(folder, "DefaultDoc", com::Variant(r.default_docs));
    put(folder, "EnableDocFooter", com::Variant(!r.footer_file.empty()));
    if (!r.footer_file.empty()) put(folder, "DefaultDocFooter", com::Variant(r.footer_file));
    put(folder, "AuthAnonymous", com::Variant(r.auth_anonymous));
    put(folder, "AuthNTLM", com::Variant(r.auth_ntlm));
    put(folder, "AuthBasic", com::Variant(r.auth_basic));
    folder->setInfo();
    if (!r.mime_map.empty()) {
      for (const std::string& entry : platform::text::FromCommaText(r.mime_map)) {
        const size_t eq = entry.find('=');
        auto items = folder->get("MimeMap").items;
        items.push_back(entry.substr(0, eq) + "," + (eq == std::string::npos ? "" : entry.substr(eq + 1)));
        folder->putValue("MimeMap", Value::list(PropType::MimeMap, items));
        folder->setInfo();
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IISDeleteVirtualFolder(int site, std::string_view folder) {
  try {
    siteObject(site)->remove("IIsWebVirtualDir", IISFolderKey(folder));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int IISGetSiteState(int site) {
  try {
    return siteObject(site)->status();
  } catch (const std::exception&) {
    return -1;
  }
}

bool IISControlSite(int site, int action) {
  if (IISGetSiteState(site) == -1) return false;
  try {
    auto o = siteObject(site);
    if (action >= 2) o->start();
    switch (action) {
      case 0: o->start(); break;
      case 1: o->stop(); break;
      case 2: o->pause(); break;
      case 3: o->resume(); break;
      default: break;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool IISDeleteSite(int site) {
  try {
    service()->remove("IIsWebServer", std::to_string(site));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string IISGetAnonymousUser() {
  try {
    // What a new site inherits is the web service's value: read there, so no temporary site is made.
    return valueText(service()->get("AnonymousUserName"));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace platform::iis
