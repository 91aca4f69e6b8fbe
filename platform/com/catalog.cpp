#include "platform/com/catalog.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/com/error.h"
#include "platform/com/registry_access.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"

namespace platform::com::catalog {

namespace {

using machine::HKEY_LOCAL_MACHINE;

std::string classKey(const Guid& clsid) { return std::string(kCatalogKey) + "\\Classes\\" + clsid.str(); }

std::optional<TransactionAttribute> toAttribute(std::optional<uint32_t> v) {
  if (!v || *v > 4) return std::nullopt;
  return static_cast<TransactionAttribute>(*v);
}

}  // namespace

namespace {

std::filesystem::path secretFile(std::string_view applicationId) {
  if (applicationId.empty() || applicationId.find_first_of("/\\") != std::string_view::npos || applicationId == "." ||
      applicationId == "..")
    throw ComError(kEInvalidArg, "COMAdminCatalog", "No application key \"" + std::string(applicationId) + "\".");
  return machine::machineRoot() / "secrets" / "complus" / std::string(applicationId);
}

}  // namespace

void storeApplicationPassword(std::string_view applicationId, std::string_view password) {
  const std::filesystem::path file = secretFile(applicationId);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  ::chmod(file.parent_path().parent_path().c_str(), 0700);
  ::chmod(file.parent_path().c_str(), 0700);
  const std::filesystem::path root = machine::machineRoot();
  machine::ReplaceOptions options;
  options.mode = 0600;
  options.root = &root;
  if (int e = machine::replaceFileContents(file, password, options))
    throw ComError(static_cast<int32_t>(0x80070000u | machine::win32ErrorOfErrno(e)), "COMAdminCatalog",
                   "The identity password could not be stored.");
}

std::optional<std::string> applicationPassword(std::string_view applicationId) {
  std::ifstream in(secretFile(applicationId), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void removeApplicationPassword(std::string_view applicationId) {
  std::error_code ec;
  std::filesystem::remove(secretFile(applicationId), ec);
}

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

void removeDeclaredAttribute(const Guid& clsid) { reg::deleteTree(HKEY_LOCAL_MACHINE, classKey(clsid)); }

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
