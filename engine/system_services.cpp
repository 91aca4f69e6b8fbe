#include "engine/system_services.h"

#include <exception>
#include <string>

#include "engine/system/system_helpers.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pm = platform::machine;

// Where the Windows Installer keeps a per-machine product's registration.
constexpr char kInstallerProductsKey[] = "SOFTWARE\\Classes\\Installer\\Products\\";
constexpr int kProductUnknown = -1;

[[noreturn]] void MissingWindowsInstaller(std::string_view what) {
  throw MissingServiceError(std::string(what) +
                            ": the Windows Installer service is not available in this build of the setup engine");
}

[[noreturn]] void MissingNativeEngine(std::string_view what) {
  throw MissingServiceError(std::string(what) +
                            ": the native install engine is not available in this build of the setup engine");
}

}  // namespace

void NoWindowsInstaller::QueueMsiProperty(std::string_view name, std::string_view value) {
  queued_.emplace_back(name);
  queued_.emplace_back(value);
}

// The queries read the registration that a Windows Installer leaves in the machine registry.
int NoWindowsInstaller::QueryProductState(std::string_view product_code) {
  try {
    const std::string packed = PackGuid(product_code);
    if (packed.empty()) return kProductUnknown;
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, kInstallerProductsKey + packed, 0, 0x20019 /* KEY_READ */,
                         &handle) != 0)
      return kProductUnknown;
    pm::RegCloseKey(handle);
    return kProductInstalled;
  } catch (const std::exception&) {
    return kProductUnknown;
  }
}

bool NoWindowsInstaller::IsSamePackageCode(std::string_view product_code, std::string_view package_code) {
  try {
    const std::string packed = PackGuid(product_code);
    if (packed.empty()) return false;
    const auto stored = pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, kInstallerProductsKey + packed, "PackageCode");
    if (!stored) return false;
    return platform::text::AnsiSameText(*stored, package_code) ||
           platform::text::AnsiSameText(*stored, PackGuid(package_code));
  } catch (const std::exception&) {
    return false;
  }
}

void NoWindowsInstaller::RenameMsiShortcuts(const std::string&, const std::vector<std::string>&) {
  MissingWindowsInstaller("RenameMsiShortcuts");
}

void NoWindowsInstaller::RenameMsiProgIds(const std::string&, const std::vector<std::string>&) {
  MissingWindowsInstaller("RenameMsiProgIds");
}

int NoWindowsInstaller::RunWindowsInstaller(EngineContext&, const WindowsInstallerRun& run, std::string&) {
  MissingWindowsInstaller(run.is_patch ? "Apply Patch" : "Apply Changes");
}

bool NoNativeEngine::NativeSpooler(EngineContext&, std::string_view action, std::size_t, bool) {
  MissingNativeEngine(action);
}

bool NoNativeEngine::AcquireNativeSource(EngineContext&) { MissingNativeEngine("AcquireNativeSource"); }

// Every action throws, so this run changed nothing natively: there is nothing to undo.
void NoNativeEngine::RollbackNativeChanges(EngineContext&) {}

std::string NoNativeEngine::NativeErrorText() {
  return "The native install engine is not available in this build of the setup engine";
}

void NoNativeEngine::LoadNativeLogs(EngineContext&) { MissingNativeEngine("LoadNativeLogs"); }
void NoNativeEngine::SaveNativeLogs(EngineContext&) { MissingNativeEngine("SaveNativeLogs"); }
void NoNativeEngine::AppendNativeLogs(EngineContext&, const std::string&) { MissingNativeEngine("AppendNativeLogs"); }

void NoWebMedia::PrepareWebMediaBlock(EngineContext&, ScriptRun&, const std::string&) {
  throw MissingServiceError("Web media are not available in this build of the setup engine");
}

bool NoWebMedia::ExtractArchive(const ArchiveExtraction&, platform::ui::WorkerContext&, std::string& error) {
  error = "Archives cannot be extracted in this build of the setup engine";
  return false;
}

}  // namespace engine
