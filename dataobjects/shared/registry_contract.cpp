#include "dataobjects/shared/registry_contract.h"

#include "dataobjects/shared/registry_class.h"

namespace dataobjects::contract {

std::string ApplicationKey(std::string_view application) {
  return std::string(kApplicationKeyPrefix) + std::string(application);
}

std::string ReadApplicationValue(std::string_view application, std::string_view value) {
  Registry registry;
  const std::string key = ApplicationKey(application);
  if (!registry.KeyExists(HKEY_LOCAL_MACHINE, key)) return {};
  return registry.QueryValue(HKEY_LOCAL_MACHINE, key, value);
}

void WriteApplicationValue(std::string_view application, std::string_view value, std::string_view text) {
  Registry registry;
  const std::string key = ApplicationKey(application);
  registry.CreateNewKey(HKEY_LOCAL_MACHINE, key);
  registry.SetKeyValue(HKEY_LOCAL_MACHINE, key, value, platform::com::Variant(text), REG_SZ);
}

}  // namespace dataobjects::contract
