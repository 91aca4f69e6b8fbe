// The engine bootstrap: where a product's engine cache lies, whether this run is a first installation, a
// maintenance run or an upgrade, and the restored installer state. Installed into the run as the
// EngineBootstrap service; the state it keeps is reachable from statement handlers through
// FindInstallerState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_services.h"
#include "engine/state/installer_state.h"

namespace engine {

class EngineContext;

// The engine cache root (with a trailing backslash) to which callers append the revision code and a backslash:
// OVERRIDECACHE when set; else the parent of the folder that the product's Ident.Cache registration names, when
// that folder's name is this revision code; else the common (all_users) or the user's application data folder.
std::string GetEngineCacheFolder(EngineContext& context, bool all_users);
// True when the per-user cache of this revision holds no state file "<base>.dat".
bool PerUserStateMissing(EngineContext& context);
// The revision folder of the state files: the per-user cache when it holds a state file, else the all-users
// one; with media layout 3 named by the patched revision code. With a trailing backslash.
std::string StateFolder(EngineContext& context);
// Base name of the installer package (MsiPath without folder and extension): names the state files.
std::string StateBaseName(EngineContext& context);
// The cache folder named by the Ident.Cache registration of the product (HKLM, then HKCU when the HKLM key is
// missing or names no existing folder); empty when there is none.
std::string RegisteredCacheFolder(EngineContext& context);

// Whether the four native undo logs exist at `log_base` (path prefix); with `create_empty` and none of them
// present they are created empty (false when that fails).
bool NativeLogsExist(std::string_view log_base, bool create_empty);
// NATIVE_LOGGING when it names a folder that holds the logs, else the product's prefix in the engine cache.
std::string GetNativeLogBase(EngineContext& context);
// The product was installed by the native engine: its logs exist and the registered cache is this revision's.
bool IsNativelyInstalled(EngineContext& context);
// 5 when the product is installed natively, else the context's Windows Installer's state (-1 when it fails).
int QueryProductState(EngineContext& context, std::string_view product_code);
// The context's Windows Installer holds `package_code` for the installed product (false when it fails).
bool IsSamePackageCode(EngineContext& context, std::string_view product_code, std::string_view package_code);

class InstallerBootstrap : public EngineBootstrap {
 public:
  std::string GetDefaultTargetRoot(EngineContext& context) override;
  bool IsAdministrator(EngineContext& context) override;
  void Bootstrap(EngineContext& context) override;
  void LoadPatchedProductState(EngineContext& context) override;
  void RefreshCacheVariables(EngineContext& context) override;
  void SaveStateAtEnd(EngineContext& context) override;

  InstallerState& state() { return state_; }
  // Forgets the cache folder that RefreshCacheVariables remembers (a registration of the product changed).
  void ForgetCacheLookup() { refresh_.valid = false; }

 private:
  // RefreshCacheVariables runs before every statement; the cache folder it computes is remembered for up to a
  // second for the same inputs, and forgotten by every Bootstrap and by ForgetCacheLookup.
  struct CacheLookup {
    bool valid = false;
    std::string override_cache, product_code, revision_code, folder;
    bool all_users = false;
    std::uint32_t tick = 0;
  };
  InstallerState state_;
  CacheLookup refresh_;
};

// The installer state of the run when the bootstrap service is InstallerBootstrap, else null.
InstallerState* FindInstallerState(EngineContext& context);
// The language the product was installed with: the first line of the state folder's "<base>.lan"; empty
// when there is none.
std::string SavedLanguage(EngineContext& context);

// Loads / saves the state through the run's InstallerBootstrap (a no-op without one).
void LoadRunState(EngineContext& context, const std::string& path, bool merge_selection, bool skip_sizes,
                  std::vector<std::string>* skipped = nullptr);
void SaveRunState(EngineContext& context, const std::string& path, bool no_data_folder, bool full);

}  // namespace engine
