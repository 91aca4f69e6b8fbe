#include "setup/registration_adapter.h"

#include "actions/services/cache_tools.h"
#include "actions/services/game_explorer.h"

namespace setup {
namespace {

class RegistrationAdapter : public engine::RegistrationServices {
 public:
  std::string ExtractGacUtil40(const std::string& support_folder) override {
    return actions::ExtractGacUtil40(support_folder);
  }
  std::string ExtractGacUtil20(const std::string& support_folder) override {
    return actions::ExtractGacUtil20(support_folder);
  }
  bool ExtractGameUXHelper(const std::string& folder) override { return actions::ExtractGameUXHelper(folder); }
  int32_t GameExplorerInstall(const std::string& gdf_binary, const std::string& install_folder,
                              int32_t scope) override {
    return actions::GameExplorerInstall(gdf_binary, install_folder, scope);
  }
  int32_t GameExplorerUninstall(const std::string& gdf_binary) override {
    return actions::GameExplorerUninstall(gdf_binary);
  }
};

}  // namespace

std::unique_ptr<engine::RegistrationServices> MakeRegistrationServices() {
  return std::make_unique<RegistrationAdapter>();
}

}  // namespace setup
