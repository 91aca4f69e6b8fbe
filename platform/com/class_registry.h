// The class registry: registration of in-process servers in the registry store and activation from it.
// The entries are described in server.h; activation (activation.h) reaches them through this file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/object_context.h"

namespace platform::com {

struct ClassRegistration {
  Guid clsid;
  std::string progId;
  std::string description;
  std::string serverPath;  // InprocServer32
  std::string threadingModel = "Apartment";
  TransactionAttribute attribute = TransactionAttribute::NotSupported;
};

// Writes a class's registry entries and its declared attribute (raises ComError on a registry failure).
void registerClass(const ClassRegistration& registration);
// Removes them (absent entries are no error).
void unregisterClass(const Guid& clsid, std::string_view progId);

// What the registry says of a class, by ProgID (case-insensitive) or by CLSID; nullopt when unregistered.
std::optional<ClassRegistration> lookupClass(std::string_view progId);
std::optional<ClassRegistration> lookupClass(const Guid& clsid);

// What regsvr32 does: loads a server library and calls its registration (or unregistration) entry point.
// Returns the entry point's HRESULT; raises ComError when the library cannot be loaded or lacks the entry.
int32_t registerServerLibrary(const std::filesystem::path& library);
int32_t unregisterServerLibrary(const std::filesystem::path& library);

}  // namespace platform::com
