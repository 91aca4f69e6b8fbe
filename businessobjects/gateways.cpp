#include "businessobjects/gateways.h"

#include "dataobjects/shared/mod_mts.h"
#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"

namespace businessobjects {

namespace {

namespace wp = platform::webplatform;
using platform::com::ComError;
using platform::com::ComPtr;
using platform::com::kBlankSeparator;
using platform::com::withErrorSource;

ComPtr<wp::ICurrentUserBO> currentUserIn(const Context& oContext) {
  return dataobjects::modMTS::InstantiateObjectAs<wp::ICurrentUserBO>(oContext, wp::kCurrentUserBOProgId);
}

// Raised with no source of its own: the default source is the running library's name.
[[noreturn]] void denied(std::string description) { throw ComError(kAccessDenied, std::move(description)); }

// The three configuration procedures vote complete on the current context once the component answered, and
// abort on failure.
template <class Body>
auto voting(std::string_view procedure, Body&& body) {
  int label = 100;
  Context context = platform::com::GetObjectContext();
  try {
    return withErrorSource(procedure, kBlankSeparator, label, [&] { return body(context, label); });
  } catch (...) {
    if (context) context->SetAbort();
    throw;
  }
}

}  // namespace

namespace modMTSUserServices {

void CheckUserRole(const Context& oContext, std::string_view sSessionKey, std::string_view sApplication,
                   std::string_view sRole) {
  int label = 100;
  const bool has = withErrorSource("modMTSUserServices.CheckUserRole", kBlankSeparator, label, [&] {
    auto user = currentUserIn(oContext);
    label = 102;
    return user->HasRole(std::string(sSessionKey), std::string(sApplication), std::string(sRole));
  });
  if (!has) denied(std::string(kNoAccessToFunction));
}

void CheckUserRoles(const Context& oContext, std::string_view sSessionKey, std::string_view sApplication,
                    std::string_view sRoles) {
  int label = 100;
  const bool has = withErrorSource("modMTSUserServices.CheckUserRoles", kBlankSeparator, label, [&] {
    if (sRoles.empty()) return false;  // an empty list names no role
    auto user = currentUserIn(oContext);
    label = 102;
    for (size_t start = 0;;) {
      size_t comma = sRoles.find(',', start);
      std::string role(sRoles.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      label = 104;
      if (user->HasRole(std::string(sSessionKey), std::string(sApplication), role)) return true;
      if (comma == std::string_view::npos) return false;
      start = comma + 1;
    }
  });
  if (!has) denied(std::string(kNoAccessToFunction));
}

void CheckUserHasAccessToApplication(const Context& oContext, std::string_view sSessionKey,
                                     std::string_view sApplication) {
  int label = 100;
  const bool has = withErrorSource("modMTSUserServices.CheckUserHasAccessToApplication", kBlankSeparator, label, [&] {
    auto user = currentUserIn(oContext);
    label = 102;
    return user->HasApplicationAccess(std::string(sSessionKey), std::string(sApplication));
  });
  if (!has) denied(std::string(kNoAccessToApplication) + "\r\n" + std::string(sApplication));
}

ComPtr<wp::ICurrentUserBO> CurrentUser() {
  int label = 100;
  return withErrorSource("modMTSUserServices.CurrentUser", kBlankSeparator, label,
                         [&] { return currentUserIn(platform::com::GetObjectContext()); });
}

std::string Login(std::string_view sSessionKey) {
  int label = 100;
  return withErrorSource("modMTSUserServices.Login", kBlankSeparator, label, [&] {
    auto user = CurrentUser();
    label = 102;
    return user->LoginName(std::string(sSessionKey));
  });
}

}  // namespace modMTSUserServices

namespace modVessikWebServicesApps {

platform::xml::Node GetUserOrganizationNode(std::string_view sSessionKey, std::string_view sUPC) {
  return voting("modVessikWebServicesApps.GetUserOrganizationNode", [&](const Context& context, int& label) {
    auto orgs = dataobjects::modMTS::InstantiateObjectAs<wp::IOrganizationBO>(context, wp::kOrganizationBOProgId);
    label = 102;
    platform::xml::Node tree = orgs->GetOrganizationTree(std::string(sSessionKey), std::string(sUPC));
    label = 104;
    if (context) context->SetComplete();
    return tree;
  });
}

std::string GetConfigurationValue(std::string_view sSessionKey, std::string_view sName, std::string_view sDefault) {
  return voting("modVessikWebServicesApps.GetConfigurationValue", [&](const Context& context, int& label) {
    auto apps = dataobjects::modMTS::InstantiateObjectAs<wp::IApplicationBO>(context, wp::kApplicationBOProgId);
    label = 102;
    std::string answer = apps->GetConfiguration(std::string(kConfigurationApplication), std::string(sSessionKey),
                                                "<Configuration/>");
    label = 104;
    platform::xml::Document doc = dataobjects::modXML::CreateXMLDoc(answer);
    label = 106;
    std::string value =
        dataobjects::modXML::GetNodeValue(doc, "ConfigurationData/Value[@Name='" + std::string(sName) + "']");
    label = 108;
    if (value.empty()) value = sDefault;
    if (context) context->SetComplete();
    return value;
  });
}

void SetConfigurationValue(std::string_view sSessionKey, std::string_view sName, std::string_view sValue) {
  voting("modVessikWebServicesApps.SetConfigurationValue", [&](const Context& context, int& label) {
    platform::xml::Document doc = dataobjects::modXML::CreateXMLDoc("<ConfigurationData/>");
    platform::xml::Node value = dataobjects::modXML::AddChildNode(doc.documentElement(), "Value", sValue);
    dataobjects::modXML::AddAttribute(value, "Name", sName);
    label = 102;
    auto apps = dataobjects::modMTS::InstantiateObjectAs<wp::IApplicationBOTx>(context, wp::kApplicationBOTxProgId);
    label = 104;
    apps->SetConfiguration(std::string(kConfigurationApplication), std::string(sSessionKey), doc.xml());
    label = 106;
    if (context) context->SetComplete();
    return 0;
  });
}

}  // namespace modVessikWebServicesApps

}  // namespace businessobjects
