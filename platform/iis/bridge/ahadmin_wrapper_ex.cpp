// ahadmin_wrapper_ex.dll: the bridge's extended property exports. A name is a configuration path of the form
// "<section>/<attribute>" (e.g. "system.webServer/defaultDocument/enabled"); the table below maps each to the
// store's property. A plain property name is taken as it is.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/iis/bridge/bridge_common.h"

namespace {

struct Mapping {
  const char* path;
  const char* property;
};

constexpr Mapping kMappings[] = {
    {"system.webServer/defaultDocument/enabled", "EnableDefaultDoc"},
    {"system.webServer/directoryBrowse/enabled", "EnableDirBrowsing"},
    {"system.webServer/security/authentication/anonymousAuthentication/enabled", "AuthAnonymous"},
    {"system.webServer/security/authentication/anonymousAuthentication/userName", "AnonymousUserName"},
    {"system.webServer/security/authentication/basicAuthentication/enabled", "AuthBasic"},
    {"system.webServer/security/authentication/windowsAuthentication/enabled", "AuthNTLM"},
    {"system.webServer/handlers/accessPolicy", "AccessFlags"},
    {"system.webServer/asp/limits/maxRequestEntityAllowed", "AspMaxRequestEntityAllowed"},
    {"system.webServer/asp/bufferingOn", "AspBufferingOn"},
    {"system.applicationHost/sites/site/application/applicationPool", "AppPoolId"},
    {"system.applicationHost/sites/site/application/virtualDirectory/physicalPath", "Path"},
    {"system.applicationHost/sites/site/limits/connectionTimeout", "ConnectionTimeout"},
    {"system.applicationHost/sites/site/limits/maxConnections", "MaxConnections"},
    {"system.applicationHost/sites/site/name", "ServerComment"},
};

// The store's property of a configuration path; nullptr for a path that has none.
const char* propertyOf(const char* name) {
  const std::string_view n = name ? name : "";
  if (n.find('/') == std::string_view::npos) return name;
  for (const auto& m : kMappings)
    if (n.size() == std::strlen(m.path) && strncasecmp(n.data(), m.path, n.size()) == 0) return m.property;
  return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetIISPropertyEx(int site, const char* folder, const char* name,
                                                            char* buffer, int size) {
  const char* property = propertyOf(name);
  std::string value = "!ERROR!";
  const bool ok = property && platform::iis::bridge::getProperty(site, folder, property, value);
  platform::iis::bridge::putText(ok ? value : "!ERROR!", buffer, size);
  return ok;
}

__attribute__((visibility("default"))) int SetIISPropertyEx(int site, const char* folder, const char* name,
                                                            const char* value) {
  const char* property = propertyOf(name);
  return property && platform::iis::bridge::setProperty(site, folder, property, value ? value : "");
}

}  // extern "C"
