#include "setup/iis_adapter.h"

#include "actions/services/iis_sites.h"
#include "engine/variables/script_variables.h"

namespace setup {
namespace {

class IisAdapter : public engine::IisService {
 public:
  void SetHostName(std::string_view host) override {
    actions::SetIISHostName(host);
    actions::SetIISSupportFolder(engine::GetScriptVariable("SUPPORTDIR"));
  }
  std::string GetSiteList() override { return actions::IISGetSiteList(); }
  int GetSiteIndex(std::string_view comment) override { return actions::IISGetSiteIndex(comment); }
  bool GetProperty(int site, bool site_level, std::string_view folder, std::string_view property, std::string& value,
                   bool extended) override {
    return actions::IISGetProperty(site, site_level, folder, property, value, extended);
  }
  bool SetProperty(int site, bool site_level, std::string_view folder, std::string_view property,
                   std::string_view value, bool extended) override {
    return actions::IISSetProperty(site, site_level, folder, property, value, extended);
  }
  bool CreateSite(const engine::IisSiteRequest& request) override { return actions::IISCreateSite(request); }
  bool CreateVirtualFolder(const engine::IisFolderRequest& request) override {
    return actions::IISCreateVirtualFolder(request);
  }
  void DeleteSite(int site) override { actions::IISDeleteSite(site); }
  void DeleteVirtualFolder(int site, std::string_view path) override { actions::IISDeleteVirtualFolder(site, path); }
  bool ControlSite(int site, int action) override { return actions::IISControlSite(site, action); }
  std::string GetAnonymousUser() override { return actions::IISGetAnonymousUser(); }
};

}  // namespace

std::unique_ptr<engine::IisService> MakeIisService() { return std::make_unique<IisAdapter>(); }

}  // namespace setup
