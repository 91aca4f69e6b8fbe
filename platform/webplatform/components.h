// The web platform's COM classes over the user store. Each call opens the store of the machine's configured
// user database, resolves the session key and answers; errors keep their number and description and name the
// class and method as source ("UserServicesBO.CurrentUserBO.HasRole"). Inside COM+ each call votes complete
// on success and abort on failure, so ApplicationBOTx's writes commit or roll back with the caller's
// transaction.
#pragma once

#include <string>

#include "platform/com/object.h"
#include "platform/webplatform/web_platform_interfaces.h"

namespace platform::webplatform {

class CurrentUserBO : public com::DispatchObject<CurrentUserBO, ICurrentUserBO> {
 public:
  CurrentUserBO();
  std::string SignIn(const std::string& sLogin, const std::string& sPassword) override;
  void SignOut(const std::string& sSessionKey) override;
  bool HasRole(const std::string& sSessionKey, const std::string& sApplication, const std::string& sRole) override;
  bool HasApplicationAccess(const std::string& sSessionKey, const std::string& sApplication) override;
  std::string UnitCode(const std::string& sSessionKey) override;
  std::string LoginName(const std::string& sSessionKey) override;
  static const com::DispatchMap<CurrentUserBO>& dispatchMap();
};

class ApplicationBO : public com::DispatchObject<ApplicationBO, IApplicationBO> {
 public:
  ApplicationBO();
  std::string GetApplications(const std::string& sSessionKey) override;
  std::string GetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                                    const std::string& sName) override;
  std::string GetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                               const std::string& sRequest) override;
  static const com::DispatchMap<ApplicationBO>& dispatchMap();
};

class ApplicationBOTx : public com::DispatchObject<ApplicationBOTx, IApplicationBOTx> {
 public:
  ApplicationBOTx();
  void SetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                             const std::string& sName, const std::string& sValue) override;
  std::string SetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                               const std::string& sConfiguration) override;
  static const com::DispatchMap<ApplicationBOTx>& dispatchMap();
};

class OrganizationBO : public com::DispatchObject<OrganizationBO, IOrganizationBO> {
 public:
  OrganizationBO();
  std::string GetOrganization(const std::string& sSessionKey, const std::string& sUPC) override;
  xml::Node GetOrganizationTree(const std::string& sSessionKey, const std::string& sUPC) override;
  static const com::DispatchMap<OrganizationBO>& dispatchMap();
};

// The configuration document of a list of values: "<ConfigurationData><Value Name="n">v</Value>...".
std::string configurationDocument(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace platform::webplatform
