// modMTSApp: the data objects' COM+ surroundings and configuration: the caching switch, the application values
// of the registry contract, XML documents cached in COM+ shared property groups for the life of the process,
// the application's node of the application XML and parsed stylesheets.
//
// Module state (the caching switch) exists once per thread, as in an apartment-threaded library; the cached
// documents are process-wide and free-threaded, and are only read once stored.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/shared_property.h"
#include "platform/com/unknown.h"
#include "platform/xml/dom.h"

namespace dataobjects::modMTSApp {

// Cache entries.
inline constexpr std::string_view kApplicationFileDoc = "ApplicationFileDoc";
inline constexpr std::string_view kSqlCatalogDoc = "SQLCatalogDoc";
inline constexpr std::string_view kStylesheetsGroup = "Stylesheets";

// Error texts of this module.
inline constexpr int32_t kSharedPropertyManagerError = static_cast<int32_t>(0x80040000);
inline constexpr std::string_view kCouldNotCreateManager = "Could not create SharedPropertyGroupManager!";
inline constexpr std::string_view kManagerFailed = "GetSharedPropertyManager failed!";

// True unless HKLM\Software\KVO holds "Caching" = "OFF" (any case). Read at a thread's first call only.
bool CACHING_ON();

// The value of an application key, unscrambled when the value name is exactly "CNString"; the default when the
// key is absent or the text is empty. The application name names one key: a name holding "\" or "/", or "." or
// "..", raises error 5.
std::string GetApplicationRegistryEntry(std::string_view sApplication, std::string_view sValueName,
                                        std::string_view sDefault);

// The element Applications/Application[@Name = name] of the application XML (registry value "Application",
// else <library folder>/<name>.xml), or an empty node. The document is cached while caching is on.
platform::xml::Node GetApplicationNodeFromFile(std::string_view sApplication);

// A manager over the process's shared property groups.
platform::com::ComPtr<platform::com::ISharedPropertyGroupManager> GetSharedPropertyManager();

// The object held in a property, or none (also for a property holding something else). An absent group or
// property is left created and empty.
platform::com::ComPtr<platform::com::IUnknown> GetSharedPropertyObj(std::string_view sGroup, std::string_view sProperty);
// Stores an object in a property, creating group and property as needed (LockSetGet, Process).
void SetSharedPropertyObj(std::string_view sGroup, std::string_view sProperty,
                          const platform::com::ComPtr<platform::com::IUnknown>& oObject);

// A parsed stylesheet: the application's "Path" followed directly by the file name. Cached by file name alone
// while caching is on. A file name with a ".." component raises error 5.
platform::xml::Document GetStylesheet(std::string_view sFileName, std::string_view sApplication);

// Documents as objects, for the shared property groups.
platform::com::ComPtr<platform::com::IUnknown> DocumentObject(const platform::xml::Document& document);
// The document an object holds, or an empty handle when it holds none.
platform::xml::Document DocumentOf(const platform::com::ComPtr<platform::com::IUnknown>& object);

// The folder of the library (or program) that carries this module, without a trailing separator.
std::string LibraryFolder();

}  // namespace dataobjects::modMTSApp
