#include "platform/com/catalog.h"

#include <system_error>

#include "platform/com/error.h"
#include "platform/com/registry_access.h"
#include "platform/machine/registry.h"
#include "platform/machine/secret_store.h"

namespace platform::com::catalog {

namespace {

using machine::HKEY_LOCAL_MACHINE;

std::string classKey(const Guid& clsid) { return std::string(kCatalogKey) + "\\Classes\\" + clsid.str(); }

std::optional<TransactionAttribute> toAttribute(std::optional<uint32_t> v) {
  if (!v || *v > 4) return std::nullopt;
  return static_cast<TransactionAttribute>(*v);
}

}  // namespace

void storeApplicationPassword(std::string_view applicationId, std::string_view password) {
  if (!machine::validSecretKey(applicationId))
    throw ComError(kEInvalidArg, "COMAdminCatalog", "No application key \"" + std::string(applicationId) + "\".");
  if (unsigned e = machine::storeSecret("complus", applicationId, password))
    throw ComError(static_cast<int32_t>(0x80070000u | e), "COMAdminCatalog", "The identity password could not be stored.");
}

std::optional<std::string> applicationPassword(std::string_view applicationId) {
  if (!machine::validSecretKey(applicationId))
    throw ComError(kEInvalidArg, "COMAdminCatalog", "No application key \"" + std::string(applicationId) + "\".");
  return machine::readSecret("complus", applicationId);
}

void removeApplicationPassword(std::string_view applicationId) { machine::removeSecret("complus", applicationId); }

std::string applicationsKey() { return std::string(kCatalogKey) + "\\Applications"; }
std::string componentKey(std::string_view applicationId, const Guid& clsid) {
  return applicationsKey() + "\\" + std::string(applicationId) + "\\Components\\" + clsid.str();
}

void setDeclaredAttribute(const Guid& clsid, TransactionAttribute attribute) {
  reg::setDword(HKEY_LOCAL_MACHINE, classKey(clsid), "Transaction", static_cast<uint32_t>(attribute));
}

std::optional<TransactionAttribute> declaredAttribute(const Guid& clsid) {
  return toAttribute(reg::getDword(HKEY_LOCAL_MACHINE, classKey(clsid), "Transaction"));
}

void removeDeclaredAttribute(const Guid& clsid) {
  reg::deleteTree(HKEY_LOCAL_MACHINE, classKey(clsid));
  // The catalog's own keys go with their last class, so unregistering leaves the registry as it was before. A key
  // that cannot be read or does not go is a failure (a full disk), so that the unregistration can be run again.
  for (const std::string& key : {std::string(kCatalogKey) + "\\Classes", std::string(kCatalogKey)}) {
    machine::HKEY handle = 0;
    long status = machine::RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, 0x20019 /* KEY_READ */, &handle);
    if (status == machine::kErrorFileNotFound) continue;
    machine::RegKeyInfo info{};
    if (status == 0) {
      status = machine::RegQueryInfoKey(handle, &info);
      machine::RegCloseKey(handle);
    }
    if (status != 0)
      throw ComError(static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(status)), "COM registry",
                     "The catalog key " + key + " cannot be read (status " + std::to_string(status) + ")");
    if (info.subKeys != 0 || info.values != 0) break;
    reg::deleteTree(HKEY_LOCAL_MACHINE, key);
    if (reg::keyExists(HKEY_LOCAL_MACHINE, key))
      throw ComError(static_cast<int32_t>(0x80070000u | 1016u), "COM registry", "The catalog key " + key + " stays");
  }
}

void configureComponent(const Component& c) {
  const std::string key = componentKey(c.applicationId, c.clsid);
  reg::setString(HKEY_LOCAL_MACHINE, key, "CLSID", c.clsid.str());
  reg::setString(HKEY_LOCAL_MACHINE, key, "ProgID", c.progId);
  reg::setString(HKEY_LOCAL_MACHINE, key, "Name", c.progId);
  reg::setString(HKEY_LOCAL_MACHINE, key, "ApplicationID", c.applicationId);
  reg::setDword(HKEY_LOCAL_MACHINE, key, "Transaction", static_cast<uint32_t>(c.transaction));
}

std::optional<Component> configuredComponent(const Guid& clsid) {
  for (const std::string& app : reg::subKeys(HKEY_LOCAL_MACHINE, applicationsKey())) {
    const std::string key = componentKey(app, clsid);
    if (!reg::keyExists(HKEY_LOCAL_MACHINE, key)) continue;
    Component c;
    c.clsid = clsid;
    c.applicationId = app;
    c.progId = reg::getString(HKEY_LOCAL_MACHINE, key, "ProgID").value_or("");
    c.transaction = toAttribute(reg::getDword(HKEY_LOCAL_MACHINE, key, "Transaction"))
                        .value_or(declaredAttribute(clsid).value_or(TransactionAttribute::NotSupported));
    return c;
  }
  return std::nullopt;
}

void removeComponent(const Guid& clsid) {
  while (std::optional<Component> c = configuredComponent(clsid))
    reg::deleteTree(HKEY_LOCAL_MACHINE, componentKey(c->applicationId, clsid));
}

TransactionAttribute effectiveAttribute(const Guid& clsid) {
  if (auto c = configuredComponent(clsid)) return c->transaction;
  return declaredAttribute(clsid).value_or(TransactionAttribute::NotSupported);
}

}  // namespace platform::com::catalog
