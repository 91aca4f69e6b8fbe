// The COM+ catalog store: which classes declare which transaction attribute, and the COM+ applications with
// their configured components and roles. Kept in the registry store under
//
//   HKLM\SOFTWARE\Microsoft\COM3\Catalog
//     Classes\{clsid}                          "Transaction" DWORD: the attribute the class declares
//                                              (written by self-registration)
//     Applications\<key>                       a COM+ application; its catalog properties as values
//       Components\<key>                       a configured component: "CLSID", "ProgID", "Name" (the ProgID),
//                                              "ApplicationID" SZ, "Transaction" DWORD, further properties
//         RolesForComponent\<key>              "Name"
//       Roles\<key>                            "Name"
//         UsersInRole\<key>                    "User"
//
// Every item's key is its sub-key name: an application's "ID" ({GUID}), a component's "CLSID", a role's name,
// a generated {GUID} for a role member. Property values: text REG_SZ, Byte / Integer / Long REG_DWORD, Long64
// REG_QWORD, Boolean a one-byte REG_BINARY (0 or 1). Transaction values are those of the catalog's
// "Transaction" property: 0 Ignored, 1 None (not supported), 2 Supported, 3 Required, 4 Requires New.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/object_context.h"

namespace platform::com::catalog {

inline constexpr std::string_view kCatalogKey = "SOFTWARE\\Microsoft\\COM3\\Catalog";

struct Component {
  Guid clsid;
  std::string applicationId;
  std::string progId;
  TransactionAttribute transaction = TransactionAttribute::NotSupported;
};

// Raise ComError with the registry status as number when the store refuses.
void setDeclaredAttribute(const Guid& clsid, TransactionAttribute attribute);
std::optional<TransactionAttribute> declaredAttribute(const Guid& clsid);
void removeDeclaredAttribute(const Guid& clsid);

// Writes a component into its application (the application key is created when absent).
void configureComponent(const Component& component);
// The component of the first application, in key order, that configures the class.
std::optional<Component> configuredComponent(const Guid& clsid);
void removeComponent(const Guid& clsid);

// Registry paths (under HKLM) of the store.
std::string applicationsKey();
std::string componentKey(std::string_view applicationId, const Guid& clsid);

// The identity password of an application ("Password" of the administration catalog): kept in the machine's
// secret store, a file of mode 0600 in the folder secrets/complus (0700) of the machine root named after the
// application key, never in the registry. Reading gives nullopt when none is stored.
void storeApplicationPassword(std::string_view applicationId, std::string_view password);
std::optional<std::string> applicationPassword(std::string_view applicationId);
void removeApplicationPassword(std::string_view applicationId);

// The attribute activation uses: the configured one, else the declared one, else NotSupported.
TransactionAttribute effectiveAttribute(const Guid& clsid);

}  // namespace platform::com::catalog
