// The web-server operations that the IIS statements and "Get System Settings" call. The engine holds the
// interface only; the program installs the adapter over actions/services (the IIS 6 metabase road or the IIS 7
// bridge, as the machine's web server says). The default answers as a machine without IIS.
#pragma once

#include <string>
#include <string_view>

#include "platform/iis/requests.h"

namespace engine {

using IisSiteRequest = platform::iis::SiteRequest;
using IisFolderRequest = platform::iis::FolderRequest;

class IisService {
 public:
  virtual ~IisService() = default;
  // The host the next operations address ("localhost" until set).
  virtual void SetHostName(std::string_view host) = 0;
  // The ServerComment of every site joined with "$NEWLINE$"; empty on failure.
  virtual std::string GetSiteList() = 0;
  // The number of the first site with that ServerComment; 0 when none or on failure.
  virtual int GetSiteIndex(std::string_view server_comment) = 0;
  // The site's property (site_level) or that of its folder "Root/<folder>" as text; false with "!ERROR!".
  virtual bool GetProperty(int site, bool site_level, std::string_view folder, std::string_view property,
                           std::string& value, bool extended) = 0;
  virtual bool SetProperty(int site, bool site_level, std::string_view folder, std::string_view property,
                           std::string_view value, bool extended) = 0;
  virtual bool CreateSite(const IisSiteRequest& request) = 0;
  virtual bool CreateVirtualFolder(const IisFolderRequest& request) = 0;
  virtual void DeleteSite(int site) = 0;
  virtual void DeleteVirtualFolder(int site, std::string_view path) = 0;
  // action: 0 start, 1 stop, 2 pause, 3 continue; false when the site's state cannot be read.
  virtual bool ControlSite(int site, int action) = 0;
  // The anonymous user a new site would get; empty on failure.
  virtual std::string GetAnonymousUser() = 0;
};

// A machine without a web server: every operation fails.
class NoIisService : public IisService {
 public:
  void SetHostName(std::string_view) override {}
  std::string GetSiteList() override { return {}; }
  int GetSiteIndex(std::string_view) override { return 0; }
  bool GetProperty(int, bool, std::string_view, std::string_view, std::string& value, bool) override {
    value = "!ERROR!";
    return false;
  }
  bool SetProperty(int, bool, std::string_view, std::string_view, std::string_view, bool) override { return false; }
  bool CreateSite(const IisSiteRequest&) override { return false; }
  bool CreateVirtualFolder(const IisFolderRequest&) override { return false; }
  void DeleteSite(int) override {}
  void DeleteVirtualFolder(int, std::string_view) override {}
  bool ControlSite(int, int) override { return false; }
  std::string GetAnonymousUser() override { return {}; }
};

}  // namespace engine
