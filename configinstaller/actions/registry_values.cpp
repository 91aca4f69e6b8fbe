#include "configinstaller/actions/registry_values.h"

#include <filesystem>

#include "configinstaller/actions/plinth_error.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"

namespace configinstaller {

namespace modRegistry {

namespace {
std::string Application(std::string_view sApplication) {
  return sApplication.empty() ? ApplicationName() : std::string(sApplication);
}
}  // namespace

std::string ApplicationName() {
  int label = 100;
  return Procedure("modRegistry.ApplicationName", label, [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("Plinth") : exe.stem().string();
  });
}

std::string GetApplicationRegKey(std::string_view sValueName, std::string_view sApplication) {
  int label = 100;
  return Procedure("modRegistry.GetApplicationRegKey", label, [&] {
    return dataobjects::contract::ReadApplicationValue(Application(sApplication), sValueName);
  });
}

void SetApplicationRegKey(std::string_view sValueName, std::string_view sData, std::string_view sApplication) {
  int label = 100;
  Procedure("modRegistry.SetApplicationRegKey", label, [&] {
    dataobjects::contract::WriteApplicationValue(Application(sApplication), sValueName, sData);
  });
}

}  // namespace modRegistry

namespace modCeasarEncryption {

std::string EncryptionFunction(std::string_view text) { return dataobjects::EncryptionFunction(text); }

std::string DecryptionFunction(std::string_view text) { return dataobjects::PlinthDecryptionFunction(text); }

}  // namespace modCeasarEncryption

}  // namespace configinstaller
