// ahadmin_wrapper.dll: the IIS 7 administration bridge's base exports over the web server's store. Texts are
// zero-terminated Windows-1252; Booleans 0 or 1; results 1 for success, 0 for failure.
#include <string>

#include "platform/iis/adsi.h"
#include "platform/iis/bridge/bridge_common.h"
#include "platform/iis/sites.h"
#include "platform/machine/profile.h"

namespace iis = platform::iis;
using iis::bridge::putText;

extern "C" {

__attribute__((visibility("default"))) int GetIISSiteList(char* buffer, int size) {
  putText(iis::IISGetSiteList(), buffer, size);
  return 1;
}

__attribute__((visibility("default"))) int GetIISSiteIndex(const char* comment, int* index) {
  if (index) *index = iis::IISGetSiteIndex(comment ? comment : "");
  return 1;
}

__attribute__((visibility("default"))) int GetIISProperty(int site, const char* folder, const char* property,
                                                          char* buffer, int size) {
  std::string value;
  const bool ok = iis::bridge::getProperty(site, folder, property ? property : "", value);
  putText(value, buffer, size);
  return ok;
}

__attribute__((visibility("default"))) int SetIISProperty(int site, const char* folder, const char* property,
                                                          const char* value) {
  return iis::bridge::setProperty(site, folder, property ? property : "", value ? value : "");
}

__attribute__((visibility("default"))) int CreateIISSite(const char* comment, const char* number, const char* ip,
                                                         const char* host, const char* port, const char* sslPort,
                                                         int timeout, int keepAlive, int logging, int asp, int exe,
                                                         int unlimited, int option13, int maxConnections,
                                                         int serverSize) {
  iis::SiteRequest r;
  r.description = comment ? comment : "";
  r.site_number = number ? number : "";
  r.ip = ip ? ip : "";
  r.host_header = host ? host : "";
  r.port = port ? port : "";
  r.ssl_port = sslPort ? sslPort : "";
  r.connection_timeout = timeout;
  r.allow_keep_alive = keepAlive;
  r.logging = logging;
  r.enable_asp = asp;
  r.enable_exe = exe;
  r.unlimited = unlimited;
  r.flag13 = option13;  // no meaning for this store
  r.max_connections = maxConnections;
  r.server_size = serverSize;
  if (!iis::IISCreateSite(r)) return 0;
  // An IIS 7 site always has its root application: made at the default web folder when the site has none.
  try {
    const int site = iis::IISGetSiteIndex(r.description);
    auto object = iis::AdsObject::bind("/LM/W3SVC/" + std::to_string(site));
    bool hasRoot = false;
    for (const auto& child : object->children()) hasRoot = hasRoot || child->name() == "Root";
    if (!hasRoot) {
      auto root = object->create("IIsWebVirtualDir", "Root");
      root->put("Path", platform::com::Variant(platform::machine::currentProfile().systemDrive + "\\inetpub\\wwwroot"));
      root->setInfo();
      root->appCreate2(2);
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

__attribute__((visibility("default"))) int CreateIISSiteFolder(const char* folder, int site, const char* path,
                                                               int source, int read, int write, int browse, int log,
                                                               int index, int isolation, int execute,
                                                               int enableDefaultDoc, const char* defaultDocs,
                                                               const char* footer, int anonymous, int ntlm, int basic,
                                                               const char* mimeMap, const char* appPool) {
  iis::FolderRequest r;
  r.folder_path = folder ? folder : "";
  r.site = site;
  r.physical_path = path ? path : "";
  r.access_source = source;
  r.access_read = read;
  r.access_write = write;
  r.dir_browsing = browse;
  r.log_visits = log;
  r.content_indexed = index;
  r.isolation = isolation;
  r.execute_permissions = execute;
  r.enable_default_doc = enableDefaultDoc;
  r.default_docs = defaultDocs ? defaultDocs : "";
  r.footer_file = footer ? footer : "";
  r.auth_anonymous = anonymous;
  r.auth_ntlm = ntlm;
  r.auth_basic = basic;
  r.mime_map = mimeMap ? mimeMap : "";
  r.app_pool = appPool ? appPool : "";
  // IIS 7 keeps the script's isolation code as given.
  return iis::IISCreateVirtualFolder(r, true);
}

__attribute__((visibility("default"))) int DeleteIISSiteFolder(int site, const char* folder) {
  return iis::IISDeleteVirtualFolder(site, folder ? folder : "");
}

__attribute__((visibility("default"))) int GetIISAnonUser(char* buffer, int size) {
  putText(iis::IISGetAnonymousUser(), buffer, size);
  return 1;
}

__attribute__((visibility("default"))) int DeleteIISSite(int site) { return iis::IISDeleteSite(site); }

// IIS 7 starts, stops, pauses and continues without reading the state first.
__attribute__((visibility("default"))) int ControlIISSite(int site, int action) {
  return iis::IISControlSite(site, action);
}

__attribute__((visibility("default"))) int GetIISUniqueAccountID(int* id) {
  if (id) *id = iis::GetFreeIISSiteNumber();
  return 1;
}

__attribute__((visibility("default"))) int GetIISSiteState(int site, int* state) {
  if (state) *state = iis::IISGetSiteState(site);
  return 1;
}

}  // extern "C"
