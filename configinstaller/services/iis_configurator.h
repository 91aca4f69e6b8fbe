// IISConfigurator: creates and removes the application's IIS virtual directories below
// IIS://LocalHost/W3SVC/<n>/ROOT through the ADSI objects of platform/iis, one Site element of the application
// configuration document at a time (format in README.md). It keeps the server number and the local path for its
// whole life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/iis/adsi.h"
#include "platform/xml/dom.h"

namespace configinstaller {

class IISConfigurator {
 public:
  std::function<void(const std::string& sMsg)> Status;
  std::function<void(const std::string& sSiteName, std::string& sPath)> PromptForLocalPath;

  void RemoveIIS(const platform::xml::Node& oSiteNode);
  void ConfigureIIS(const platform::xml::Node& oSiteNode);
  void SetPath(const std::string& sPath);

  std::string RootDirectoryString() const;

 private:
  using Ads = std::shared_ptr<platform::iis::AdsObject>;
  // Steps 1 to 6 of both calls: the node checked, the server number, the status text, the old directory gone.
  Ads ReplaceExisting(const platform::xml::Node& oSiteNode, const char* statusBefore, const char* statusAfter,
                      std::string& name);
  Ads GetWebServer();
  Ads GetSite(const std::string& sName);
  void DeleteSite(const Ads& root, const std::string& sName);
  Ads CreateVirtualDirectory(const Ads& root, const std::string& sName);
  void ConfigureSite(const Ads& directory, const platform::xml::Node& oSiteNode);

  int32_t mlServerNumber = 0;
  std::string msLocalPath;
};

}  // namespace configinstaller
