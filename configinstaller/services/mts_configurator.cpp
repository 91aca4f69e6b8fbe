#include "configinstaller/services/mts_configurator.h"

#include <cctype>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "platform/com/variant.h"

namespace configinstaller {

namespace {

using platform::com::CStr;
using platform::com::Variant;
using platform::xml::Node;
using dataobjects::modXML::GetNodeValue;

constexpr std::string_view kClass = "MTSConfigurator2000.";
constexpr std::string_view kLineSeparator = " Line #: ";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <class Body>
decltype(auto) Step(std::string_view procedure, const int& label, Body&& body,
                    std::string_view separator = platform::com::kBlankSeparator) {
  return platform::com::withErrorSource(std::string(kClass) + std::string(procedure), separator, label,
                                        std::forward<Body>(body));
}

// "Transaction" from the package's keyword: 0 Ignored, 1 None, 2 Supported, 3 Required, 4 Requires New.
std::optional<int16_t> TransactionValue(const std::string& keyword) {
  const std::string k = Upper(keyword);
  if (k == "IGNORED") return 0;
  if (k == "NONE") return 1;
  if (k == "SUPPORTED") return 2;
  if (k == "REQUIRED") return 3;
  if (k == "REQUIRESNEW") return 4;
  return std::nullopt;
}

}  // namespace

void MTSConfigurator2000::ConfigureMTS(const Node& oPackageNode) {
  int label = 100;
  Step("ConfigureMTS", label, [&] {
    RaiseStatus("Configuring package " + GetNodeValue(oPackageNode, "@Name"));
    label = 102;
    ConfigureApplication(oPackageNode);
    label = 104;
    RaiseStatus("Completed.");
  }, kLineSeparator);
}

MTSConfigurator2000::Collection MTSConfigurator2000::GetApplicationsCollection(const Catalog& catalog) {
  int label = 100;
  return Step("GetApplicationsCollection", label, [&] {
    Collection applications = catalog->GetCollection("Applications");
    applications->Populate();
    return applications;
  });
}

int32_t MTSConfigurator2000::FindInCatalogCollection(const Collection& collection, const std::string& name) {
  int label = 100;
  return Step("FindInCatalogCollection", label, [&]() -> int32_t {
    for (int32_t i = 0; i < collection->Count(); ++i)
      if (CStr(collection->Item(i)->Name()) == name) return i;
    return -1;
  }, kLineSeparator);
}

MTSConfigurator2000::Item MTSConfigurator2000::GetApplication(const Collection& applications, const std::string& name) {
  int label = 100;
  return Step("GetApplication", label, [&]() -> Item {
    const int32_t i = FindInCatalogCollection(applications, name);
    return i < 0 ? Item() : applications->Item(i);
  });
}

MTSConfigurator2000::Collection MTSConfigurator2000::GetComponentsCollection(const Collection& applications,
                                                                            const Item& application) {
  int label = 100;
  return Step("GetComponentsCollection", label, [&] {
    Collection components = applications->GetCollection("Components", application->Key());
    components->Populate();
    return components;
  });
}

void MTSConfigurator2000::ConfigureApplication(const Node& package) {
  int label = 100;
  Step("ConfigureApplication", label, [&] {
    Catalog catalog = platform::com::adminCatalog();
    const std::string name = GetNodeValue(package, "@Name");
    Collection applications = GetApplicationsCollection(catalog);
    Item application = GetApplication(applications, name);
    label = 102;
    if (application) {
      catalog->ShutdownApplication(name);
      if (Upper(GetNodeValue(package, "@DeleteIfExists")) == "TRUE") {
        label = 104;
        applications->Remove(FindInCatalogCollection(applications, name));
        applications->SaveChanges();
        applications->Populate();
        application = Item();
      } else {
        label = 106;
        Collection components = GetComponentsCollection(applications, application);
        const platform::xml::NodeList listed = package.selectNodes("Components/Component");
        for (size_t i = 0; i < listed.length(); ++i) {
          const int32_t at = FindInCatalogCollection(components, GetNodeValue(listed.item(i), "@Name"));
          if (at >= 0) components->Remove(at);
        }
        components->SaveChanges();
      }
    }
    label = 108;
    if (!application) application = CreateApplication(applications, package);
    label = 110;
    AddRolesToApplication(applications, application, package);
    label = 112;
    AddComponentsToApplication(catalog, applications, application, package);
  });
}

MTSConfigurator2000::Item MTSConfigurator2000::CreateApplication(const Collection& applications, const Node& package) {
  int label = 100;
  return Step("CreateApplication", label, [&] {
    const std::string name = GetNodeValue(package, "@Name");
    {
      Item item = applications->Add();
      label = 102;
      item->SetValue("Name", Variant(name));
      item->SetValue("Description", Variant(GetNodeValue(package, "Description")));
      label = 104;
      const int16_t activation = Upper(GetNodeValue(package, "Activation/@Type")) == "LIBRARY" ? 0 : 1;
      item->SetValue("Activation", Variant(activation));
      label = 106;
      item->SetValue("ApplicationAccessChecksEnabled",
                     Variant(Upper(GetNodeValue(package, "Security/EnableAuthentication")) == "TRUE"));
      label = 108;
      if (activation == 1 && Upper(GetNodeValue(package, "Identity/@Type")) == "PROMPT") {
        std::string login = GetNodeValue(package, "Identity/@Default");
        std::string password;
        if (PromptForLogin) PromptForLogin(login, password, GetNodeValue(package, "Identity/PromptMessage"));
        item->SetValue("Identity", Variant(login));
        item->SetValue("Password", Variant(password));
        std::fill(password.begin(), password.end(), '\0');
      }
      label = 110;
      if (Upper(GetNodeValue(package, "Shutdown/@Type")) == "LEAVERUNNING") {
        item->SetValue("RunForever", Variant(true));
      } else {
        item->SetValue("RunForever", Variant(false));
        const Variant minutes(GetNodeValue(package, "Shutdown/@Minutes"));
        if (!CStr(minutes).empty() && platform::com::IsNumeric(minutes))
          item->SetValue("ShutdownAfter", Variant(platform::com::CLng(minutes)));
      }
    }
    label = 112;
    applications->SaveChanges();
    return GetApplication(applications, name);
  });
}

void MTSConfigurator2000::AddRolesToApplication(const Collection& applications, const Item& application,
                                                const Node& package) {
  int label = 100;
  Step("AddRolesToApplication", label, [&] {
    const platform::xml::NodeList roleNodes = package.selectNodes("Roles/Role");
    if (roleNodes.length() == 0) return;
    Collection roles = applications->GetCollection("Roles", application->Key());
    roles->Populate();
    label = 102;
    AddRoles(roles, roleNodes);
  });
}

void MTSConfigurator2000::AddRoles(const Collection& roles, const platform::xml::NodeList& roleNodes) {
  int label = 100;
  Step("AddRoles", label, [&] {
    for (size_t r = 0; r < roleNodes.length(); ++r) {
      const Node roleNode = roleNodes.item(r);
      const std::string roleName = GetNodeValue(roleNode, "@Name");
      Item role;
      for (int32_t i = 0; i < roles->Count() && !role; ++i)
        if (Upper(CStr(roles->Item(i)->Name())) == Upper(roleName)) role = roles->Item(i);
      label = 102;
      if (!role) {
        role = roles->Add();
        role->SetValue("Name", Variant(roleName));
        roles->SaveChanges();
      }
      label = 104;
      Collection users = roles->GetCollection("UsersInRole", role->Key());
      users->Populate();
      const platform::xml::NodeList userNodes = roleNode.selectNodes("User");
      for (size_t u = 0; u < userNodes.length(); ++u) {
        const Node userNode = userNodes.item(u);
        std::string account = GetNodeValue(userNode, "@Default");
        label = 106;
        if (Upper(GetNodeValue(userNode, "@Type")) == "PROMPT" && FindInCatalogCollection(users, account) < 0 &&
            PromptForNTGroupOrUser)
          PromptForNTGroupOrUser(account, GetNodeValue(userNode, "Message"));
        label = 108;
        if (FindInCatalogCollection(users, account) < 0) users->Add()->SetValue("User", Variant(account));
      }
      label = 110;
      users->SaveChanges();
    }
    label = 112;
    roles->SaveChanges();
  }, kLineSeparator);
}

void MTSConfigurator2000::AddComponentsToApplication(const Catalog& catalog, const Collection& applications,
                                                     const Item& application, const Node& package) {
  int label = 100;
  Step("AddComponentsToApplication", label, [&] {
    const std::string name = GetNodeValue(package, "@Name");
    const platform::xml::NodeList listed = package.selectNodes("Components/Component");
    for (size_t i = 0; i < listed.length(); ++i) catalog->ImportComponent(name, GetNodeValue(listed.item(i), "@Name"));
    label = 102;
    Collection components = GetComponentsCollection(applications, application);
    const bool checks = Upper(GetNodeValue(package, "Security/EnableAuthentication")) == "TRUE";
    for (size_t i = 0; i < listed.length(); ++i) {
      const Node element = listed.item(i);
      const std::string progId = GetNodeValue(element, "@Name");
      label = 104;
      const int32_t at = FindInCatalogCollection(components, progId);
      if (at < 0)
        throw platform::com::ComError(static_cast<int32_t>(0x80040000), "Component " + progId +
                                                                            " did not import correctly!");
      Item component = components->Item(at);
      label = 106;
      // The mapped value is stored, so that the component runs with the transaction the package asks for.
      if (auto transaction = TransactionValue(GetNodeValue(element, "@Transactions")))
        component->SetValue("Transaction", Variant(*transaction));
      try {
        component->SetValue("IISIntrinsics", Variant(true));
      } catch (...) {
      }
      label = 108;
      const std::string timeout = GetNodeValue(element, "@ComponentTransactionTimeout");
      if (!timeout.empty()) {
        component->SetValue("ComponentTransactionTimeoutEnabled", Variant(true));
        component->SetValue("ComponentTransactionTimeout", Variant(timeout));
      }
      if (checks) component->SetValue("ComponentAccessChecksEnabled", Variant(true));
      label = 110;
      components->SaveChanges();
      const platform::xml::NodeList roleNodes = element.selectNodes("Role");
      if (roleNodes.length() > 0) {
        label = 112;
        Collection roles = components->GetCollection("RolesForComponent", component->Key());
        roles->Populate();
        for (size_t r = 0; r < roleNodes.length(); ++r) {
          const std::string role = GetNodeValue(roleNodes.item(r), "@Name");
          if (FindInCatalogCollection(roles, role) < 0) roles->Add()->SetValue("Name", Variant(role));
        }
        roles->SaveChanges();
      }
    }
  });
}

void MTSConfigurator2000::RemoveComponentsFromApplication(const Node& oPackageNode) {
  int label = 100;
  Step("RemoveComponentsFromApplication", label, [&] {
    Catalog catalog = platform::com::adminCatalog();
    Collection applications = GetApplicationsCollection(catalog);
    const std::string name = GetNodeValue(oPackageNode, "@Name");
    Item application = GetApplication(applications, name);
    label = 102;
    catalog->ShutdownApplication(name);
    label = 104;
    if (!application)
      throw platform::com::ComError(platform::com::kCatalogObjectErrors, "No COM+ application " + name + ".");
    RemoveComponentsFromApp(applications, application, oPackageNode);
  });
}

void MTSConfigurator2000::RemoveComponentsFromApp(const Collection& applications, const Item& application,
                                                  const Node& package) {
  int label = 100;
  Step("RemoveComponentsFromApp", label, [&] {
    RaiseStatus("Remove components from " + CStr(application->Name()));
    Collection components = GetComponentsCollection(applications, application);
    const platform::xml::NodeList listed = package.selectNodes("Components/Component");
    label = 102;
    for (size_t i = 0; i < listed.length(); ++i) {
      const std::string progId = GetNodeValue(listed.item(i), "@Name");
      for (int32_t at = 0; at < components->Count(); ++at) {
        if (Upper(CStr(components->Item(at)->Name())) != Upper(progId)) continue;
        RaiseStatus("Removing component " + progId + "...");
        components->Remove(at);
        break;
      }
    }
    label = 104;
    components->SaveChanges();
  });
}

}  // namespace configinstaller
