#include "actions/services/iis_sites.h"

#include "actions/services/support_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/iis/sites.h"
#include "platform/machine/windows_path.h"

namespace actions {
namespace {

namespace iis = platform::iis;
constexpr int kBufferSize = 102400;

struct Helpers {
  std::mutex mutex;
  std::string dll, dllEx;  // images
  std::string supportFolder;
  std::string path, pathEx;  // host paths once written
  bool written = false;
};

Helpers& helpers() {
  static Helpers h;
  return h;
}

bool useBridge() {
  if (!IsIIS7OrLater()) return false;
  std::lock_guard lock(helpers().mutex);
  return helpers().written;
}

// One call of an export: the library loaded by its full path, the export looked up, called, unloaded.
template <class Fn, class R, class Call>
R callExport(bool extended, const char* name, R missing, Call&& call) {
  std::string path;
  {
    std::lock_guard lock(helpers().mutex);
    path = extended ? helpers().pathEx : helpers().path;
  }
  void* library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return missing;
  R result = missing;
  if (void* symbol = ::dlsym(library, name)) result = call(reinterpret_cast<Fn>(symbol));
  ::dlclose(library);
  return result;
}

// A text result through the 102,400-byte buffer.
std::string bufferText(std::vector<char>& buffer) {
  buffer.back() = '\0';
  return std::string(buffer.data());
}

}  // namespace

void SetIISHostName(std::string_view host) { iis::SetIISHostName(host); }

void SetIISHelperImages(std::string_view dll, std::string_view dllEx) {
  std::lock_guard lock(helpers().mutex);
  helpers().dll = std::string(dll);
  helpers().dllEx = std::string(dllEx);
}

void SetIISSupportFolder(std::string_view folder) {
  std::lock_guard lock(helpers().mutex);
  helpers().supportFolder = std::string(folder);
}

std::string IISHelperPath() {
  std::lock_guard lock(helpers().mutex);
  return helpers().path;
}
std::string IISHelperExPath() {
  std::lock_guard lock(helpers().mutex);
  return helpers().pathEx;
}

void DeleteIISHelpers() {
  std::lock_guard lock(helpers().mutex);
  Helpers& h = helpers();
  if (!h.written) return;
  ::unlink(h.path.c_str());
  ::unlink(h.pathEx.c_str());
  h.path.clear();
  h.pathEx.clear();
  h.written = false;
}

bool IsIIS7OrLater() {
  if (iis::webServerLevel() <= 69) return false;
  std::lock_guard lock(helpers().mutex);
  Helpers& h = helpers();
  if (!h.written && !h.dll.empty() && !h.supportFolder.empty()) {
    // Only into the support folder of the run (a private 0700 folder); loaded later by this full path.
    h.path = WriteSupportFile(h.supportFolder, "ahadmin_wrapper.dll", h.dll).string();
    h.pathEx = WriteSupportFile(h.supportFolder, "ahadmin_wrapper_ex.dll", h.dllEx).string();
    h.written = true;
  }
  return true;
}

std::string IISGetSiteList() {
  if (!useBridge()) return iis::IISGetSiteList();
  std::vector<char> buffer(kBufferSize, '\0');
  callExport<int (*)(char*, int), int>(false, "GetIISSiteList", 0, [&](auto f) { return f(buffer.data(), kBufferSize); });
  return bufferText(buffer);
}

int IISGetSiteIndex(std::string_view comment) {
  if (!useBridge()) return iis::IISGetSiteIndex(comment);
  int index = 0;
  const std::string text(comment);
  callExport<int (*)(const char*, int*), int>(false, "GetIISSiteIndex", 0, [&](auto f) { return f(text.c_str(), &index); });
  return index;
}

bool IISGetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property, std::string& value,
                    bool extended) {
  if (!useBridge()) return iis::IISGetProperty(site, siteLevel, folder, property, value, extended);
  std::vector<char> buffer(kBufferSize, '\0');
  const std::string f(folder), p(property);
  const int ok = callExport<int (*)(int, const char*, const char*, char*, int), int>(
      extended, extended ? "GetIISPropertyEx" : "GetIISProperty", 0,
      [&](auto fn) { return fn(site, f.c_str(), p.c_str(), buffer.data(), kBufferSize); });
  if (ok || buffer[0] != '\0') value = bufferText(buffer);
  return ok != 0;
}

bool IISSetProperty(int site, bool siteLevel, std::string_view folder, std::string_view property,
                    std::string_view value, bool extended) {
  if (!useBridge()) return iis::IISSetProperty(site, siteLevel, folder, property, value, extended);
  const std::string f(folder), p(property), v(value);
  return callExport<int (*)(int, const char*, const char*, const char*), int>(
             extended, extended ? "SetIISPropertyEx" : "SetIISProperty", 0,
             [&](auto fn) { return fn(site, f.c_str(), p.c_str(), v.c_str()); }) != 0;
}

bool IISCreateSite(const iis::SiteRequest& r) {
  if (!useBridge()) return iis::IISCreateSite(r);
  using Fn = int (*)(const char*, const char*, const char*, const char*, const char*, const char*, int, int, int, int,
                     int, int, int, int, int);
  return callExport<Fn, int>(false, "CreateIISSite", 0, [&](Fn f) {
           return f(r.description.c_str(), r.site_number.c_str(), r.ip.c_str(), r.host_header.c_str(), r.port.c_str(),
                    r.ssl_port.c_str(), r.connection_timeout, r.allow_keep_alive, r.logging, r.enable_asp,
                    r.enable_exe, r.unlimited, r.flag13, r.max_connections, r.server_size);
         }) != 0;
}

bool IISCreateVirtualFolder(const iis::FolderRequest& r) {
  if (!useBridge()) return iis::IISCreateVirtualFolder(r);
  using Fn = int (*)(const char*, int, const char*, int, int, int, int, int, int, int, int, int, const char*,
                     const char*, int, int, int, const char*, const char*);
  return callExport<Fn, int>(false, "CreateIISSiteFolder", 0, [&](Fn f) {
           return f(r.folder_path.c_str(), r.site, r.physical_path.c_str(), r.access_source, r.access_read,
                    r.access_write, r.dir_browsing, r.log_visits, r.content_indexed, r.isolation,
                    r.execute_permissions, r.enable_default_doc, r.default_docs.c_str(), r.footer_file.c_str(),
                    r.auth_anonymous, r.auth_ntlm, r.auth_basic, r.mime_map.c_str(), r.app_pool.c_str());
         }) != 0;
}

bool IISDeleteVirtualFolder(int site, std::string_view folder) {
  if (!useBridge()) return iis::IISDeleteVirtualFolder(site, folder);
  const std::string f(folder);
  return callExport<int (*)(int, const char*), int>(false, "DeleteIISSiteFolder", 0,
                                                    [&](auto fn) { return fn(site, f.c_str()); }) != 0;
}

int IISGetSiteState(int site) {
  if (!useBridge()) return iis::IISGetSiteState(site);
  int state = -1;
  callExport<int (*)(int, int*), int>(false, "GetIISSiteState", 0, [&](auto fn) { return fn(site, &state); });
  return state;
}

bool IISControlSite(int site, int action) {
  if (!useBridge()) return iis::IISControlSite(site, action);
  return callExport<int (*)(int, int), int>(false, "ControlIISSite", 0, [&](auto fn) { return fn(site, action); }) != 0;
}

bool IISDeleteSite(int site) {
  if (!useBridge()) return iis::IISDeleteSite(site);
  return callExport<int (*)(int), int>(false, "DeleteIISSite", 0, [&](auto fn) { return fn(site); }) != 0;
}

std::string IISGetAnonymousUser() {
  if (!useBridge()) return iis::IISGetAnonymousUser();
  std::vector<char> buffer(kBufferSize, '\0');
  callExport<int (*)(char*, int), int>(false, "GetIISAnonUser", 0, [&](auto f) { return f(buffer.data(), kBufferSize); });
  return bufferText(buffer);
}

int GetFreeIISSiteNumber() {
  if (!useBridge()) return iis::GetFreeIISSiteNumber();
  int id = -1;
  callExport<int (*)(int*), int>(false, "GetIISUniqueAccountID", 0, [&](auto f) { return f(&id); });
  return id;
}

}  // namespace actions
