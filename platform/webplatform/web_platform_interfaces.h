// The web platform's components as the business objects see them: identities and typed dual interfaces of
// UserServicesBO (CurrentUserBO, ApplicationBO, ApplicationBOTx) and VessikWebServicesBO (OrganizationBO).
// Every method is also reachable by name (late binding). Methods that take a session key fail with
// kSessionInvalid for a key that was never issued, was ended or has expired; the key never appears in an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/xml/dom.h"

namespace platform::webplatform {

inline constexpr const char* kUserServicesProject = "UserServicesBO";
inline constexpr const char* kVessikWebServicesProject = "VessikWebServicesBO";

inline constexpr const char* kCurrentUserBOProgId = "UserServicesBO.CurrentUserBO";
inline constexpr com::Guid kCurrentUserBOClsid = com::Guid::literal("{5B0E7C61-2F4A-4D3B-9E11-6A7C8D9E0F12}");
inline constexpr const char* kApplicationBOProgId = "UserServicesBO.ApplicationBO";
inline constexpr com::Guid kApplicationBOClsid = com::Guid::literal("{5B0E7C62-2F4A-4D3B-9E11-6A7C8D9E0F12}");
inline constexpr const char* kApplicationBOTxProgId = "UserServicesBO.ApplicationBOTx";
inline constexpr com::Guid kApplicationBOTxClsid = com::Guid::literal("{5B0E7C63-2F4A-4D3B-9E11-6A7C8D9E0F12}");
inline constexpr const char* kOrganizationBOProgId = "VessikWebServicesBO.OrganizationBO";
inline constexpr com::Guid kOrganizationBOClsid = com::Guid::literal("{5B0E7C64-2F4A-4D3B-9E11-6A7C8D9E0F12}");

// The platform's errors.
inline constexpr int32_t kSessionInvalid = static_cast<int32_t>(0x80043001);
inline constexpr std::string_view kSessionInvalidText = "The session is not valid or has expired. Please sign in again.";
inline constexpr int32_t kSignInRefused = static_cast<int32_t>(0x80043002);
inline constexpr std::string_view kSignInRefusedText = "The login or the password is not valid.";
inline constexpr int32_t kNotFound = static_cast<int32_t>(0x80043003);
inline constexpr int32_t kBadRequest = static_cast<int32_t>(0x80043004);

// The session user. Places after the dispatch methods: SignIn 1, SignOut 2, HasRole 3, HasApplicationAccess 4,
// UnitCode 5, LoginName 6.
class ICurrentUserBO : public com::IDispatch {
 public:
  static constexpr com::Guid iid = com::Guid::literal("{7A89D858-B77C-4952-BAEB-2B980AA6874B}");
  // A new session key for a user with a password; kSignInRefused for a wrong login or password, or a user who
  // signs in through the network (no password).
  virtual std::string SignIn(const std::string& sLogin, const std::string& sPassword) = 0;
  virtual void SignOut(const std::string& sSessionKey) = 0;
  virtual bool HasRole(const std::string& sSessionKey, const std::string& sApplication, const std::string& sRole) = 0;
  // True when the user holds any role in the application.
  virtual bool HasApplicationAccess(const std::string& sSessionKey, const std::string& sApplication) = 0;
  virtual std::string UnitCode(const std::string& sSessionKey) = 0;
  virtual std::string LoginName(const std::string& sSessionKey) = 0;

 protected:
  ~ICurrentUserBO() = default;
};

// Configuration values of an application, read. Places: GetApplications 1, GetConfigurationValue 2,
// GetConfiguration 3.
class IApplicationBO : public com::IDispatch {
 public:
  static constexpr com::Guid iid = com::Guid::literal("{90B2C5A7-ED10-47B0-B16E-69A03C639D5A}");
  // "<Applications><Application Name="..."/>...</Applications>": the applications the user has roles in.
  virtual std::string GetApplications(const std::string& sSessionKey) = 0;
  // One value, "" when not set.
  virtual std::string GetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                                            const std::string& sName) = 0;
  // "<ConfigurationData><Value Name="...">text</Value>...</ConfigurationData>", every value of the application
  // in name order. sRequest must be a well-formed document ("<Configuration/>").
  virtual std::string GetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                                       const std::string& sRequest) = 0;

 protected:
  ~IApplicationBO() = default;
};

// Configuration values of an application, written (transaction required). Places: SetConfigurationValue 1,
// SetConfiguration 2.
class IApplicationBOTx : public com::IDispatch {
 public:
  static constexpr com::Guid iid = com::Guid::literal("{D7D41529-58F5-421C-8A3A-AA1EE36FBF68}");
  virtual void SetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                                     const std::string& sName, const std::string& sValue) = 0;
  // Stores every Value of a ConfigurationData document (replacing values of the same name); returns the
  // document as stored. A document that is not well-formed, or a Value without Name, fails with kBadRequest
  // and stores nothing.
  virtual std::string SetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                                       const std::string& sConfiguration) = 0;

 protected:
  ~IApplicationBOTx() = default;
};

// Organisations. Places: GetOrganization 1, GetOrganizationTree 2.
class IOrganizationBO : public com::IDispatch {
 public:
  static constexpr com::Guid iid = com::Guid::literal("{38832A4C-3D9A-40A5-9B7C-3DE30E422FB4}");
  // "<Organization><UPC>..</UPC><Name>..</Name><ParentUPC>..</ParentUPC></Organization>"; kNotFound when unknown.
  virtual std::string GetOrganization(const std::string& sSessionKey, const std::string& sUPC) = 0;
  // The tree of sUPC and every organisation below it, nested Organization elements (UPC, Name, then the
  // children in UPC order), as the document element of a new document; Nothing when sUPC is not the user's
  // own unit or below it, or is unknown.
  virtual xml::Node GetOrganizationTree(const std::string& sSessionKey, const std::string& sUPC) = 0;

 protected:
  ~IOrganizationBO() = default;
};

}  // namespace platform::webplatform
