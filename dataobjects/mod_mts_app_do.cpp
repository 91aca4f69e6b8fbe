#include "dataobjects/mod_mts_app_do.h"

#include <algorithm>
#include <cctype>

#include "dataobjects/shared/mod_mts_app.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"

namespace dataobjects::modMTSAppDO {
namespace {

using platform::com::ComError;
using platform::com::kLineSeparator;
using platform::com::withErrorSource;

constexpr std::string_view kConnectionString = "modMTSAppDO.ConnectionString";
constexpr std::string_view kGetSQLCatalog = "modMTSAppDO.GetSQLCatalog";
constexpr std::string_view kGetConnection = "modMTSAppDO.GetConnection";
constexpr std::string_view kCatalogElement = "SQLCatalog";
constexpr std::string_view kConnectionStringText = "ConnectionString/text()";

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

std::string ConnectionString(std::string_view sApplication) {
  int label = 100;
  return withErrorSource(kConnectionString, kLineSeparator, label, [&] {
    std::string cs = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kCnString, "");
    label = 102;
    if (!cs.empty()) return cs;
    label = 104;
    platform::xml::Node app = modMTSApp::GetApplicationNodeFromFile(sApplication);
    label = 106;
    // A missing element or text fails here with 91, as the access to a node that is not there does.
    cs = app.selectSingleNode(kConnectionStringText).nodeValue().value_or("");
    label = 108;
    std::string login = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kDbLogin, contract::kDefaultDbLogin);
    label = 110;
    std::string password = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kDbPassword, "");
    label = 112;
    std::string server = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kDbServer, "");
    label = 114;
    if (!server.empty()) {
      label = 116;
      cs += ";Data Source=" + server + ";";
    }
    label = 118;
    std::string nt = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kDbUseNtAuthentication,
                                                            contract::kDefaultDbUseNtAuthentication);
    label = 120;
    if (upper(nt) == "TRUE") {
      label = 122;
      cs += ";Integrated Security=SSPI;";
    } else {
      label = 124;
      cs += "UID=" + login + ";PWD=" + password;
    }
    label = 126;
    return cs;
  });
}

std::shared_ptr<CatalogObject> GetSQLCatalog(std::string_view sApplication) {
  int label = 100;
  return withErrorSource(kGetSQLCatalog, kLineSeparator, label, [&] {
    auto catalog = std::make_shared<CatalogObject>();
    platform::xml::Document doc;
    label = 102;
    const bool caching = modMTSApp::CACHING_ON();
    if (caching) {
      label = 104;
      doc = modMTSApp::DocumentOf(modMTSApp::GetSharedPropertyObj(sApplication, modMTSApp::kSqlCatalogDoc));
    }
    label = 106;
    if (!doc) {
      label = 108;
      std::string path = modMTSApp::GetApplicationRegistryEntry(sApplication, contract::kSqlCatalog, "");
      label = 110;
      platform::xml::Document loaded = platform::xml::Document::createFreeThreaded();
      label = 114;
      loaded.setAsync(false);
      label = 116;
      if (!loaded.load(path)) {
        label = 118;
        throw ComError(loaded.parseError().errorCode, std::string(kLibraryName), modXML::FormatXMLParseError(loaded));
      }
      label = 120;
      if (caching) {
        label = 122;
        modMTSApp::SetSharedPropertyObj(sApplication, modMTSApp::kSqlCatalogDoc, modMTSApp::DocumentObject(loaded));
      }
      doc = loaded;
    }
    label = 124;
    platform::xml::Node root = doc.documentElement();
    catalog->LoadCatalog(root && root.nodeName() == kCatalogElement ? root : platform::xml::Node());
    label = 126;
    return catalog;
  });
}

ConnectionPtr GetConnection(const Context& oCtx, std::string_view sApplication) {
  int label = 100;
  return withErrorSource(kGetConnection, kLineSeparator, label, [&] {
    auto cn = std::make_shared<platform::db::Connection>();
    label = 104;
    cn->SetConnectionString(ConnectionString(sApplication));
    label = 106;
    cn->CommandTimeout = 0;
    label = 108;
    if (oCtx && oCtx != platform::com::GetObjectContext()) {
      // Opened inside the given context, so that the connection joins that context's transaction.
      platform::com::ContextCall call(oCtx);
      cn->Open();
    } else {
      cn->Open();
    }
    label = 110;
    return cn;
  });
}

}  // namespace dataobjects::modMTSAppDO
