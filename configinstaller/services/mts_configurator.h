// MTSConfigurator2000: creates, refreshes and trims a COM+ application through the COM+ administration catalog
// (platform/com/catalog_admin.h), one Package element of the application configuration document at a time
// (format in ../README.md). It keeps nothing between calls: each public call works on a fresh catalog object.
#pragma once

#include <functional>
#include <string>

#include "platform/com/catalog_admin.h"
#include "platform/xml/dom.h"

namespace configinstaller {

class MTSConfigurator2000 {
 public:
  // Events, delivered synchronously; what a handler leaves in an in-and-out argument is used.
  std::function<void(const std::string& sMsg)> Status;
  std::function<void(std::string& sLogin, std::string& sPassword, const std::string& sMessage)> PromptForLogin;
  std::function<void(std::string& sGroupOrUserName, const std::string& sMessage)> PromptForNTGroupOrUser;

  void ConfigureMTS(const platform::xml::Node& oPackageNode);
  void RemoveComponentsFromApplication(const platform::xml::Node& oPackageNode);

 private:
  using Catalog = platform::com::ComPtr<platform::com::ICOMAdminCatalog>;
  using Collection = platform::com::ComPtr<platform::com::ICatalogCollection>;
  using Item = platform::com::ComPtr<platform::com::ICatalogObject>;

  void ConfigureApplication(const platform::xml::Node& package);
  void RemoveComponentsFromApp(const Collection& applications, const Item& application,
                               const platform::xml::Node& package);
  Collection GetApplicationsCollection(const Catalog& catalog);
  Item GetApplication(const Collection& applications, const std::string& name);
  Collection GetComponentsCollection(const Collection& applications, const Item& application);
  Item CreateApplication(const Collection& applications, const platform::xml::Node& package);
  void AddRolesToApplication(const Collection& applications, const Item& application,
                             const platform::xml::Node& package);
  void AddComponentsToApplication(const Catalog& catalog, const Collection& applications, const Item& application,
                                  const platform::xml::Node& package);
  void AddRoles(const Collection& roles, const platform::xml::NodeList& roleNodes);
  // First item from position 0 whose Name equals the name exactly; -1 when none.
  int32_t FindInCatalogCollection(const Collection& collection, const std::string& name);

  void RaiseStatus(const std::string& s) {
    if (Status) Status(s);
  }
};

}  // namespace configinstaller
