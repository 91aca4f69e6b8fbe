// The COM+ catalog store: which classes declare which transaction attribute, and which classes are configured
// components of a COM+ application. Kept in the registry store under
//
//   HKLM\SOFTWARE\Microsoft\COM3\Catalog
//     Classes\{clsid}                        "Transaction" DWORD: the attribute the class declares
//                                            (written by self-registration)
//     Components\{clsid}                     a configured component (ImportComponent made it):
//                                            "Transaction" DWORD (its configured attribute),
//                                            "ApplicationID" SZ (the application's key), "ProgID" SZ
//     Applications\{appid}                   a COM+ application; its catalog properties as values
//                                            ("Name" SZ and whatever else the administration layer stores)
//
// Transaction values are those of the catalog's "Transaction" property: 0 Ignored, 1 None (not supported),
// 2 Supported, 3 Required, 4 Requires New.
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

void configureComponent(const Component& component);
std::optional<Component> configuredComponent(const Guid& clsid);
void removeComponent(const Guid& clsid);

// The attribute activation uses: the configured one, else the declared one, else NotSupported.
TransactionAttribute effectiveAttribute(const Guid& clsid);

}  // namespace platform::com::catalog
