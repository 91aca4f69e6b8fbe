// The values of a web-site and a virtual-folder creation, as the setup engine's IIS statements gather them and
// the web-server operations (the metabase road and the administration bridge) take them.
#pragma once

#include <string>

namespace platform::iis {

struct SiteRequest {
  std::string description, site_number, ip, host_header, port, ssl_port;
  int connection_timeout = 0;
  bool allow_keep_alive = false, logging = false, enable_asp = false, enable_exe = false, unlimited = false,
       flag13 = false;
  int max_connections = 0, server_size = 0;
};

struct FolderRequest {
  std::string folder_path;  // below the site's root; empty: the root itself
  int site = 0;
  std::string physical_path;
  bool access_source = false, access_read = false, access_write = false, dir_browsing = false, log_visits = false,
       content_indexed = false;
  int isolation = 0;            // 0 none, 1 low (in the web server's process), 2 medium (pooled), 3 high (isolated)
  int execute_permissions = 0;  // 0 none, 1 scripts, 2 scripts and executables
  bool enable_default_doc = false;
  std::string default_docs, footer_file;
  bool auth_anonymous = false, auth_ntlm = false, auth_basic = false;
  std::string mime_map, app_pool;
};

}  // namespace platform::iis
