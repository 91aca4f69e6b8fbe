// The gateways to the web platform's services: modMTSUserServices (the session user's roles, application access
// and login) and modVessikWebServicesApps (organisation trees, configuration values of "VessikWebServices").
// A new component is created for every call, through the caller's object context when there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/object_context.h"
#include "platform/com/unknown.h"
#include "platform/webplatform/web_platform_interfaces.h"
#include "platform/xml/dom.h"

namespace businessobjects {

// The application key of every role and access check.
inline constexpr std::string_view kApplicationKey = "Pellamy";
inline constexpr std::string_view kConfigurationApplication = "VessikWebServices";
// Access denied (0x8003FED2).
inline constexpr int32_t kAccessDenied = static_cast<int32_t>(0x8003FED2);
inline constexpr std::string_view kNoAccessToFunction = "You do not have access to this function!";
inline constexpr std::string_view kNoAccessToApplication = "You do not have access to this application!";

using Context = std::shared_ptr<platform::com::ObjectContext>;

namespace modMTSUserServices {

// Return when the session user holds the role (any role of the comma-separated list), else raise kAccessDenied
// "You do not have access to this function!" with the running library's name as source, so that the calling
// method's handler chains it.
void CheckUserRole(const Context& oContext, std::string_view sSessionKey, std::string_view sApplication,
                   std::string_view sRole);
void CheckUserRoles(const Context& oContext, std::string_view sSessionKey, std::string_view sApplication,
                    std::string_view sRoles);
// The same for any role in the application: "You do not have access to this application!" CR LF application.
void CheckUserHasAccessToApplication(const Context& oContext, std::string_view sSessionKey,
                                     std::string_view sApplication);
// The session user component, created through the current object context.
platform::com::ComPtr<platform::webplatform::ICurrentUserBO> CurrentUser();
std::string Login(std::string_view sSessionKey);

}  // namespace modMTSUserServices

namespace modVessikWebServicesApps {

// The organisation tree of the unit as the session user may see it (Nothing when the platform gives none).
platform::xml::Node GetUserOrganizationNode(std::string_view sSessionKey, std::string_view sUPC);
// The value of a setting of "VessikWebServices", or sDefault when it is missing or empty.
std::string GetConfigurationValue(std::string_view sSessionKey, std::string_view sName, std::string_view sDefault);
// Stores one setting; the document is built with the DOM, so names and values are escaped.
void SetConfigurationValue(std::string_view sSessionKey, std::string_view sName, std::string_view sValue);

}  // namespace modVessikWebServicesApps

}  // namespace businessobjects
