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

// The walk the four actions share: the caption, the document, each element `query` selects to `call` with the
// status window as it is at that element (the user may have closed the one of an earlier element).
template <class Call>
void EachElement(RunContext& context, const char* procedure, const char* caption, const char* query, Call&& call) {
  int label = 100;
  Procedure(procedure, label, [&] {
    SetStatus(context, "", caption);
    label = 102;
    const platform::xml::Node application = GetConfigurationDoc(context);
    if (!application) return;
    label = 104;
    const platform::xml::NodeList elements = application.selectNodes(query);
    for (size_t i = 0; i < elements.length(); ++i) {
      label = 106;
      call(StatusWindow(context), elements.item(i));
    }
  });
}

}  // namespace

void ConfigureMTS(RunContext& context) {
  EachElement(context, "modPlinth.ConfigureMTS", "Configuring MTS...", "//MTS/Package",
              [](frmPlinth& w, const platform::xml::Node& p) { w.MTSConfig()->ConfigureMTS(p); });
}

void RemoveMTS(RunContext& context) {
  EachElement(context, "modPlinth.RemoveMTS", "Removing MTS Components...", "//MTS/Package",
              [](frmPlinth& w, const platform::xml::Node& p) { w.MTSConfig()->RemoveComponentsFromApplication(p); });
}

void ConfigureIIS(RunContext& context) {
  EachElement(context, "modPlinth.ConfigureIIS", "Configuring IIS site...", "//IIS/Site",
              [&](frmPlinth& w, const platform::xml::Node& site) {
                // The web folder: the install folder (with its trailing backslash) and "Web".
                const std::shared_ptr<IISConfigurator> configurator = w.IISConfig();
                configurator->SetPath(InstallDir(context) + "Web");
                configurator->ConfigureIIS(site);
              });
}

void RemoveIIS(RunContext& context) {
  EachElement(context, "modPlinth.RemoveIIS", "Removing IIS site...", "//IIS/Site",
              [](frmPlinth& w, const platform::xml::Node& site) { w.IISConfig()->RemoveIIS(site); });
}

}  // namespace configinstaller::modPlinth
