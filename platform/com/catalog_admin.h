// The COM+ administration catalog ("COMAdmin.COMAdminCatalog"): collections of catalog items over the catalog
// store (catalog.h), as an installer configures COM+ applications with them.
//
// Collections: "Applications" (top level; item key "ID", a new GUID), and below an item by its key
// "Components" (key "CLSID", name the ProgID), "Roles" (key and name "Name"), below a role "UsersInRole" (key a
// new GUID, name "User"), below a component "RolesForComponent" (key and name "Name"). A collection shows the
// store as it was at its last Populate; Add and Remove and property writes are pending until SaveChanges.
// ImportComponent takes effect at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/variant.h"

namespace platform::com {

inline constexpr std::string_view kAdminCatalogProgId = "COMAdmin.COMAdminCatalog";
inline constexpr Guid kAdminCatalogClsid = Guid::literal("{F618C514-DFB8-11D1-A2CF-00805FC79235}");
// COMADMIN_E_OBJECTERRORS: what the catalog raises for a refused name, key or ProgID.
inline constexpr int32_t kCatalogObjectErrors = static_cast<int32_t>(0x80110401);

class ICatalogObject : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{6EB22871-8A19-11D0-81B6-00A0C9231C29}");
  virtual Variant Key() = 0;
  virtual Variant Name() = 0;
  // Empty for a property never set.
  virtual Variant Value(std::string_view property) = 0;
  virtual void SetValue(std::string_view property, const Variant& value) = 0;

 protected:
  ~ICatalogObject() = default;
};

class ICatalogCollection : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{6EB22872-8A19-11D0-81B6-00A0C9231C29}");
  virtual void Populate() = 0;
  virtual int32_t Count() = 0;
  // Positions 0 to Count - 1; E_INVALIDARG outside.
  virtual ComPtr<ICatalogObject> Item(int32_t index) = 0;
  virtual ComPtr<ICatalogObject> Add() = 0;
  virtual void Remove(int32_t index) = 0;
  // Writes the pending changes; returns how many items changed.
  virtual int32_t SaveChanges() = 0;
  // The child collection `name` of the item whose key is `parentKey`.
  virtual ComPtr<ICatalogCollection> GetCollection(std::string_view name, const Variant& parentKey) = 0;

 protected:
  ~ICatalogCollection() = default;
};

class ICOMAdminCatalog : public IDispatch {
 public:
  static constexpr Guid iid = Guid::literal("{DD662187-DFC2-11D1-A2CF-00805FC79235}");
  virtual ComPtr<ICatalogCollection> GetCollection(std::string_view name) = 0;
  // Puts the registered class `progIdOrClsid` into the application named (or keyed) `application`.
  virtual void ImportComponent(std::string_view application, std::string_view progIdOrClsid) = 0;
  // Stops the application's processes. Applications here run inside their callers' processes, so there is
  // nothing to stop beyond checking nothing.
  virtual void ShutdownApplication(std::string_view application) = 0;

 protected:
  ~ICOMAdminCatalog() = default;
};

ComPtr<ICOMAdminCatalog> adminCatalog();

}  // namespace platform::com
