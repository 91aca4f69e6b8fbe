#include "platform/com/catalog.h"

#include "platform/com/registry_access.h"

namespace platform::com::catalog {

namespace {

using machine::HKEY_LOCAL_MACHINE;

std::string classKey(const Guid& clsid) { return std::string(kCatalogKey) + "\\Classes\\" + clsid.str(); }
std::string componentKey(const Guid& clsid) { return std::string(kCatalogKey) + "\\Components\\" + clsid.str(); }

std::optional<TransactionAttribute> toAttribute(std::optional<uint32_t> v) {
  if (!v || *v > 4) return std::nullopt;
  return static_cast<TransactionAttribute>(*v);
}

}  // namespace

void setDeclaredAttribute(const Guid& clsid, TransactionAttribute attribute) {
  reg::setDword(HKEY_LOCAL_MACHINE, classKey(clsid), "Transaction", static_cast<uint32_t>(attribute));
}

std::optional<TransactionAttribute> declaredAttribute(const Guid& clsid) {
  return toAttribute(reg::getDword(HKEY_LOCAL_MACHINE, classKey(clsid), "Transaction"));
}

void removeDeclaredAttribute(const Guid& clsid) { reg::deleteTree(HKEY_LOCAL_MACHINE, classKey(clsid)); }

void configureComponent(const Component& c) {
  const std::string key = componentKey(c.clsid);
  reg::setDword(HKEY_LOCAL_MACHINE, key, "Transaction", static_cast<uint32_t>(c.transaction));
  reg::setString(HKEY_LOCAL_MACHINE, key, "ApplicationID", c.applicationId);
  reg::setString(HKEY_LOCAL_MACHINE, key, "ProgID", c.progId);
}

std::optional<Component> configuredComponent(const Guid& clsid) {
  const std::string key = componentKey(clsid);
  if (!reg::keyExists(HKEY_LOCAL_MACHINE, key)) return std::nullopt;
  Component c;
  c.clsid = clsid;
  c.applicationId = reg::getString(HKEY_LOCAL_MACHINE, key, "ApplicationID").value_or("");
  c.progId = reg::getString(HKEY_LOCAL_MACHINE, key, "ProgID").value_or("");
  c.transaction = toAttribute(reg::getDword(HKEY_LOCAL_MACHINE, key, "Transaction"))
                      .value_or(declaredAttribute(clsid).value_or(TransactionAttribute::NotSupported));
  return c;
}

void removeComponent(const Guid& clsid) { reg::deleteTree(HKEY_LOCAL_MACHINE, componentKey(clsid)); }

TransactionAttribute effectiveAttribute(const Guid& clsid) {
  if (auto c = configuredComponent(clsid)) return c->transaction;
  return declaredAttribute(clsid).value_or(TransactionAttribute::NotSupported);
}

}  // namespace platform::com::catalog
