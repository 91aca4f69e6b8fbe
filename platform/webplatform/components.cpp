#include "platform/webplatform/components.h"

#include "platform/com/error.h"
#include "platform/com/object_context.h"
#include "platform/webplatform/user_store.h"

namespace platform::webplatform {

namespace {

using com::ComError;
using com::CStr;
using com::MethodCall;
using com::Variant;
using Args = std::vector<Variant>;

// The frame of every method: a complete vote on success, an abort vote and the method named as source on
// failure (inside COM+).
template <class Body>
auto frame(std::string_view method, Body&& body) {
  auto context = com::GetObjectContext();
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      if (context) context->SetComplete();
    } else {
      auto result = body();
      if (context) context->SetComplete();
      return result;
    }
  } catch (...) {
    ComError e = com::currentError();
    if (context) context->SetAbort();
    e.setSource(std::string(method));
    throw e;
  }
}

// The values of a ConfigurationData document; kBadRequest for text that does not parse or a Value without Name.
std::vector<std::pair<std::string, std::string>> valuesOf(const std::string& text) {
  xml::Document doc = xml::Document::create();
  if (!doc.loadXML(text)) throw ComError(kBadRequest, "The configuration is not well-formed XML.");
  std::vector<std::pair<std::string, std::string>> out;
  for (const xml::Node& v : doc.selectNodes("ConfigurationData/Value")) {
    auto name = v.getAttribute("Name");
    if (!name || name->empty()) throw ComError(kBadRequest, "A configuration value has no name.");
    out.emplace_back(*name, v.text());
  }
  return out;
}

}  // namespace

std::string configurationDocument(const std::vector<std::pair<std::string, std::string>>& values) {
  xml::Document doc = xml::Document::create();
  xml::Node root = doc.createElement("ConfigurationData");
  doc.appendChild(root);
  for (const auto& [name, value] : values) {
    xml::Node v = doc.createElement("Value");
    v.setAttribute("Name", name);
    v.appendChild(doc.createTextNode(value));
    root.appendChild(v);
  }
  return root.xml();
}

// ---- CurrentUserBO ----

CurrentUserBO::CurrentUserBO() { setProject(kUserServicesProject); }

std::string CurrentUserBO::SignIn(const std::string& sLogin, const std::string& sPassword) {
  MethodCall call(*this);
  return frame("UserServicesBO.CurrentUserBO.SignIn", [&] { return UserStore().signIn(sLogin, sPassword); });
}

void CurrentUserBO::SignOut(const std::string& sSessionKey) {
  MethodCall call(*this);
  frame("UserServicesBO.CurrentUserBO.SignOut", [&] { UserStore().endSession(sSessionKey); });
}

bool CurrentUserBO::HasRole(const std::string& sSessionKey, const std::string& sApplication,
                            const std::string& sRole) {
  MethodCall call(*this);
  return frame("UserServicesBO.CurrentUserBO.HasRole", [&] {
    UserStore store;
    return store.hasRole(store.userOfSession(sSessionKey).id, sApplication, sRole);
  });
}

bool CurrentUserBO::HasApplicationAccess(const std::string& sSessionKey, const std::string& sApplication) {
  MethodCall call(*this);
  return frame("UserServicesBO.CurrentUserBO.HasApplicationAccess", [&] {
    UserStore store;
    return store.hasApplicationAccess(store.userOfSession(sSessionKey).id, sApplication);
  });
}

std::string CurrentUserBO::UnitCode(const std::string& sSessionKey) {
  MethodCall call(*this);
  return frame("UserServicesBO.CurrentUserBO.UnitCode", [&] { return UserStore().userOfSession(sSessionKey).unit; });
}

std::string CurrentUserBO::LoginName(const std::string& sSessionKey) {
  MethodCall call(*this);
  return frame("UserServicesBO.CurrentUserBO.LoginName",
               [&] { return UserStore().userOfSession(sSessionKey).login; });
}

const com::DispatchMap<CurrentUserBO>& CurrentUserBO::dispatchMap() {
  static const auto map = [] {
    com::DispatchMap<CurrentUserBO> m;
    m.method("SignIn", [](CurrentUserBO& s, Args& a) {
      return Variant(s.SignIn(CStr(com::argument(a, 0)), CStr(com::argument(a, 1))));
    });
    m.method("SignOut", [](CurrentUserBO& s, Args& a) {
      s.SignOut(CStr(com::argument(a, 0)));
      return Variant();
    });
    m.method("HasRole", [](CurrentUserBO& s, Args& a) {
      return Variant(s.HasRole(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)), CStr(com::argument(a, 2))));
    });
    m.method("HasApplicationAccess", [](CurrentUserBO& s, Args& a) {
      return Variant(s.HasApplicationAccess(CStr(com::argument(a, 0)), CStr(com::argument(a, 1))));
    });
    m.method("UnitCode", [](CurrentUserBO& s, Args& a) { return Variant(s.UnitCode(CStr(com::argument(a, 0)))); });
    m.method("LoginName", [](CurrentUserBO& s, Args& a) { return Variant(s.LoginName(CStr(com::argument(a, 0)))); });
    return m;
  }();
  return map;
}

// ---- ApplicationBO ----

ApplicationBO::ApplicationBO() { setProject(kUserServicesProject); }

std::string ApplicationBO::GetApplications(const std::string& sSessionKey) {
  MethodCall call(*this);
  return frame("UserServicesBO.ApplicationBO.GetApplications", [&] {
    UserStore store;
    xml::Document doc = xml::Document::create();
    xml::Node root = doc.createElement("Applications");
    doc.appendChild(root);
    std::string last;
    for (const auto& [application, role] : store.rolesOf(store.userOfSession(sSessionKey).id)) {
      if (application == last) continue;
      last = application;
      xml::Node e = doc.createElement("Application");
      e.setAttribute("Name", application);
      root.appendChild(e);
    }
    return root.xml();
  });
}

std::string ApplicationBO::GetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                                                 const std::string& sName) {
  MethodCall call(*this);
  return frame("UserServicesBO.ApplicationBO.GetConfigurationValue", [&] {
    UserStore store;
    store.userOfSession(sSessionKey);
    return store.configurationValue(sApplication, sName);
  });
}

std::string ApplicationBO::GetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                                            const std::string& sRequest) {
  MethodCall call(*this);
  return frame("UserServicesBO.ApplicationBO.GetConfiguration", [&] {
    UserStore store;
    store.userOfSession(sSessionKey);
    xml::Document request = xml::Document::create();
    if (!request.loadXML(sRequest)) throw ComError(kBadRequest, "The configuration request is not well-formed XML.");
    return configurationDocument(store.configuration(sApplication));
  });
}

const com::DispatchMap<ApplicationBO>& ApplicationBO::dispatchMap() {
  static const auto map = [] {
    com::DispatchMap<ApplicationBO> m;
    m.method("GetApplications",
             [](ApplicationBO& s, Args& a) { return Variant(s.GetApplications(CStr(com::argument(a, 0)))); });
    m.method("GetConfigurationValue", [](ApplicationBO& s, Args& a) {
      return Variant(
          s.GetConfigurationValue(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)), CStr(com::argument(a, 2))));
    });
    m.method("GetConfiguration", [](ApplicationBO& s, Args& a) {
      return Variant(
          s.GetConfiguration(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)), CStr(com::argument(a, 2))));
    });
    return m;
  }();
  return map;
}

// ---- ApplicationBOTx ----

ApplicationBOTx::ApplicationBOTx() { setProject(kUserServicesProject); }

void ApplicationBOTx::SetConfigurationValue(const std::string& sApplication, const std::string& sSessionKey,
                                            const std::string& sName, const std::string& sValue) {
  MethodCall call(*this);
  frame("UserServicesBO.ApplicationBOTx.SetConfigurationValue", [&] {
    if (sName.empty()) throw ComError(kBadRequest, "A configuration value has no name.");
    UserStore store;
    store.userOfSession(sSessionKey);
    store.setConfiguration(sApplication, {{sName, sValue}});
  });
}

std::string ApplicationBOTx::SetConfiguration(const std::string& sApplication, const std::string& sSessionKey,
                                              const std::string& sConfiguration) {
  MethodCall call(*this);
  return frame("UserServicesBO.ApplicationBOTx.SetConfiguration", [&] {
    UserStore store;
    store.userOfSession(sSessionKey);
    auto values = valuesOf(sConfiguration);
    store.setConfiguration(sApplication, values);
    return configurationDocument(values);
  });
}

const com::DispatchMap<ApplicationBOTx>& ApplicationBOTx::dispatchMap() {
  static const auto map = [] {
    com::DispatchMap<ApplicationBOTx> m;
    m.method("SetConfigurationValue", [](ApplicationBOTx& s, Args& a) {
      s.SetConfigurationValue(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)), CStr(com::argument(a, 2)),
                              CStr(com::argument(a, 3)));
      return Variant();
    });
    m.method("SetConfiguration", [](ApplicationBOTx& s, Args& a) {
      return Variant(
          s.SetConfiguration(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)), CStr(com::argument(a, 2))));
    });
    return m;
  }();
  return map;
}

// ---- OrganizationBO ----

OrganizationBO::OrganizationBO() { setProject(kVessikWebServicesProject); }

std::string OrganizationBO::GetOrganization(const std::string& sSessionKey, const std::string& sUPC) {
  MethodCall call(*this);
  return frame("VessikWebServicesBO.OrganizationBO.GetOrganization", [&] {
    UserStore store;
    store.userOfSession(sSessionKey);
    auto org = store.organization(sUPC);
    if (!org) throw ComError(kNotFound, "No such organisation: " + sUPC);
    xml::Document doc = xml::Document::create();
    xml::Node root = doc.createElement("Organization");
    doc.appendChild(root);
    for (const auto& [name, value] :
         {std::pair<const char*, std::string>{"UPC", org->upc}, {"Name", org->name}, {"ParentUPC", org->parentUpc}}) {
      xml::Node e = doc.createElement(name);
      e.appendChild(doc.createTextNode(value));
      root.appendChild(e);
    }
    return root.xml();
  });
}

xml::Node OrganizationBO::GetOrganizationTree(const std::string& sSessionKey, const std::string& sUPC) {
  MethodCall call(*this);
  return frame("VessikWebServicesBO.OrganizationBO.GetOrganizationTree", [&] {
    UserStore store;
    auto tree = store.organizationTree(store.userOfSession(sSessionKey), sUPC);
    if (!tree) return xml::Node();
    xml::Document doc = xml::Document::create();
    doc.loadXML(*tree);
    return doc.documentElement();
  });
}

const com::DispatchMap<OrganizationBO>& OrganizationBO::dispatchMap() {
  static const auto map = [] {
    com::DispatchMap<OrganizationBO> m;
    m.method("GetOrganization", [](OrganizationBO& s, Args& a) {
      return Variant(s.GetOrganization(CStr(com::argument(a, 0)), CStr(com::argument(a, 1))));
    });
    // Late-bound callers get the tree's XML text (empty text for no tree).
    m.method("GetOrganizationTree", [](OrganizationBO& s, Args& a) {
      xml::Node tree = s.GetOrganizationTree(CStr(com::argument(a, 0)), CStr(com::argument(a, 1)));
      return Variant(tree ? tree.xml() : std::string());
    });
    return m;
  }();
  return map;
}

}  // namespace platform::webplatform
