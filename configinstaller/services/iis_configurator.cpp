#include "configinstaller/services/iis_configurator.h"

#include <cctype>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/iis/metabase.h"
#include "platform/text/ansi_codepage.h"

namespace configinstaller {

namespace {

using platform::com::Variant;
using platform::xml::Node;
using dataobjects::modXML::GetNodeValue;

constexpr std::string_view kLineSeparator = " Line #: ";
constexpr const char* kVirtualDir = "IIsWebVirtualDir";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <class Body>
decltype(auto) Step(std::string_view procedure, const int& label, Body&& body,
                    std::string_view separator = kLineSeparator) {
  return platform::com::withErrorSource("IISConfigurator." + std::string(procedure), separator, label,
                                        std::forward<Body>(body));
}

bool Present(const Node& site, std::string_view path) { return static_cast<bool>(site.selectSingleNode(path)); }

// The metabase takes Windows-1252 text.
Variant Text(const std::string& utf8) { return Variant(platform::text::Utf8ToAnsi(utf8)); }

}  // namespace

std::string IISConfigurator::RootDirectoryString() const {
  return "IIS://LocalHost/W3SVC/" + std::to_string(mlServerNumber) + "/ROOT";
}

void IISConfigurator::SetPath(const std::string& sPath) {
  int label = 100;
  Step("SetPath", label, [&] { msLocalPath = sPath; }, platform::com::kBlankSeparator);
}

IISConfigurator::Ads IISConfigurator::GetWebServer() {
  int label = 100;
  return Step("GetWebServer", label, [&] {
    Ads root = platform::iis::AdsObject::bind(RootDirectoryString());
    root->getInfo();
    return root;
  });
}

IISConfigurator::Ads IISConfigurator::GetSite(const std::string& sName) {
  int label = 100;
  return Step("GetSite", label, [&]() -> Ads {
    try {
      return platform::iis::AdsObject::bind(RootDirectoryString() + "/" + platform::text::Utf8ToAnsi(sName));
    } catch (const platform::com::ComError& e) {
      if (e.number() == platform::iis::kPathNotFound) return nullptr;
      throw;
    }
  });
}

void IISConfigurator::DeleteSite(const Ads& root, const std::string& sName) {
  int label = 100;
  Step("DeleteSite", label, [&] {
    root->remove(kVirtualDir, platform::text::Utf8ToAnsi(sName));
    root->setInfo();
  });
}

IISConfigurator::Ads IISConfigurator::CreateVirtualDirectory(const Ads& root, const std::string& sName) {
  int label = 100;
  return Step("CreateVirtualDirectory", label,
              [&] { return root->create(kVirtualDir, platform::text::Utf8ToAnsi(sName)); });
}

IISConfigurator::Ads IISConfigurator::ReplaceExisting(const Node& oSiteNode, const char* statusBefore,
                                                      const char* statusAfter, std::string& name) {
  int label = 100;
  if (!oSiteNode || oSiteNode.nodeName() != "Site")
    throw platform::com::ComError(static_cast<int32_t>(0x80040000), "Need to pass in the Site node!");
  label = 102;
  const std::string number = GetNodeValue(oSiteNode, "ServerNumber");
  if (!number.empty()) mlServerNumber = platform::com::CLng(Variant(number));
  if (mlServerNumber < 1) mlServerNumber = 1;
  label = 104;
  name = GetNodeValue(oSiteNode, "@Name");
  if (Status) Status(statusBefore + name + statusAfter);
  label = 106;
  Ads root = GetWebServer();
  label = 108;
  // The old directory, with its application, is committed deleted before anything new is made.
  if (Ads existing = GetSite(name)) {
    existing->appDelete();
    existing->setInfo();
    DeleteSite(root, name);
  }
  (void)label;
  return root;
}

void IISConfigurator::RemoveIIS(const Node& oSiteNode) {
  int label = 100;
  Step("RemoveIIS", label, [&] {
    std::string name;
    ReplaceExisting(oSiteNode, "Removing site ", "...", name);
  }, platform::com::kBlankSeparator);
}

void IISConfigurator::ConfigureIIS(const Node& oSiteNode) {
  int label = 100;
  Step("ConfigureIIS", label, [&] {
    std::string name;
    Ads root = ReplaceExisting(oSiteNode, "Configuring ", " web site...", name);
    label = 110;
    Ads directory = CreateVirtualDirectory(root, name);
    label = 112;
    ConfigureSite(directory, oSiteNode);
  });
}

void IISConfigurator::ConfigureSite(const Ads& directory, const Node& site) {
  int label = 100;
  Step("ConfigureSite", label, [&] {
    std::string folder;
    if (Upper(GetNodeValue(site, "LocalPath/@Type")) == "PROMPT") {
      const size_t text = msLocalPath.find_first_not_of(' ');
      if (text == std::string::npos) {
        if (PromptForLocalPath) PromptForLocalPath(GetNodeValue(site, "@Name"), folder);
      } else {
        folder = msLocalPath;
      }
    } else {
      folder = GetNodeValue(site, "LocalPath");
    }
    directory->put("Path", Text(folder));
    label = 102;
    directory->put("AccessRead", Variant(Present(site, "Options/Read")));
    directory->put("AccessWrite", Variant(Present(site, "Options/Write")));
    directory->put("DirBrowseFlags",
                   Variant(static_cast<int32_t>(Present(site, "Options/DirectoryBrowsing") ? 0xC0000000u : 0x40000000u)));
    directory->put("DontLog", Variant(!Present(site, "Options/LogAccess")));
    directory->put("ContentIndexed", Variant(Present(site, "Options/Index")));
    label = 104;
    const std::string execute = Upper(GetNodeValue(site, "ExecutePermissions/@Type"));
    if (execute == "NONE") directory->put("AccessFlags", Variant(int16_t{1}));
    else if (execute == "SCRIPT") directory->put("AccessFlags", Variant(int16_t{513}));
    else if (execute == "EXECUTE") directory->put("AccessFlags", Variant(int16_t{5}));
    label = 106;
    if (Upper(GetNodeValue(site, "DefaultDocuments/@Enabled")) == "TRUE") {
      std::string documents;
      const platform::xml::NodeList list = site.selectNodes("DefaultDocuments/DefaultDocument");
      for (size_t i = 0; i < list.length(); ++i) {
        const std::string doc = GetNodeValue(list.item(i), "@Name");
        if (!doc.empty()) documents += doc + ",";
      }
      if (!documents.empty()) {
        documents.pop_back();
        directory->put("DefaultDoc", Text(documents));
      }
    }
    label = 108;
    int16_t auth = 0;
    if (Present(site, "DirectorySecurity/AuthenticationMethods/Anonymous")) auth += 1;
    if (Present(site, "DirectorySecurity/AuthenticationMethods/Basic")) auth += 2;
    if (Present(site, "DirectorySecurity/AuthenticationMethods/NT")) auth += 4;
    directory->put("AuthFlags", Variant(auth));
    if (Upper(GetNodeValue(site, "DirectorySecurity/SecureCommunications/@Required")) == "TRUE")
      directory->put("AccessSSLFlags", Variant(int16_t{8}));
    label = 110;
    if (Present(site, "Application")) {
      directory->appCreate(Upper(GetNodeValue(site, "Application/@RunInSeparateMemorySpace")) != "TRUE");
      const std::string friendly = GetNodeValue(site, "Application/@Name");
      if (!friendly.empty()) directory->put("AppFriendlyName", Text(friendly));
    }
    label = 112;
    const std::string maxEntity = GetNodeValue(site, "AspMaxRequestEntityAllowed");
    if (!maxEntity.empty()) directory->put("AspMaxRequestEntityAllowed", Text(maxEntity));
    if (!Present(site, "AspBufferingOn")) directory->put("AspBufferingOn", Variant(true));
    label = 114;
    directory->setInfo();
  });
}

}  // namespace configinstaller
