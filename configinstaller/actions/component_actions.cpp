// The component-services and web-server actions: the application configuration file of the install folder and
// the walk over its packages (and, later, sites), each handed to the configurator the status window holds.
#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "configinstaller/actions/status_window.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"

namespace configinstaller::modPlinth {

std::string InstallDir(RunContext& context) {
  int label = 100;
  return Procedure("modPlinth.InstallDir", label,
                   [&] { return modRegistry::GetApplicationRegKey(dataobjects::contract::kPath, context.gsAppName); });
}

platform::xml::Node GetConfigurationDoc(RunContext& context) {
  int label = 100;
  return Procedure("modPlinth.GetConfigurationDoc", label, [&]() -> platform::xml::Node {
    const std::string ldap = modRegistry::GetApplicationRegKey("UseLDAPAuthentication", "VessikWebServices");
    label = 102;
    const std::string path =
        InstallDir(context) + (ldap == "1" ? "AppConfiguration_ZUZ.xml" : "AppConfiguration.xml");
    label = 104;
    if (!modFile::FileExists(path)) return {};
    label = 106;
    const platform::xml::Document doc = dataobjects::modXML::CreateXMLDocFromFile(path);
    label = 108;
    return doc.selectSingleNode("Application");
  });
}

namespace {

// The walk both COM+ actions share: the caption, the document, each //MTS/Package to `call`.
template <class Call>
void EachPackage(RunContext& context, const char* procedure, const char* caption, Call&& call) {
  int label = 100;
  Procedure(procedure, label, [&] {
    SetStatus(context, "", caption);
    label = 102;
    const platform::xml::Node application = GetConfigurationDoc(context);
    if (!application) return;
    label = 104;
    const platform::xml::NodeList packages = application.selectNodes("//MTS/Package");
    for (size_t i = 0; i < packages.length(); ++i) {
      label = 106;
      call(context.statusWindow->MTSConfig(), packages.item(i));
    }
  });
}

}  // namespace

void ConfigureMTS(RunContext& context) {
  EachPackage(context, "modPlinth.ConfigureMTS", "Configuring MTS...",
              [](MTSConfigurator2000& c, const platform::xml::Node& p) { c.ConfigureMTS(p); });
}

void RemoveMTS(RunContext& context) {
  EachPackage(context, "modPlinth.RemoveMTS", "Removing MTS Components...",
              [](MTSConfigurator2000& c, const platform::xml::Node& p) { c.RemoveComponentsFromApplication(p); });
}

}  // namespace configinstaller::modPlinth
