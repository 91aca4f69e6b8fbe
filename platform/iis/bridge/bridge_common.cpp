#include "platform/iis/bridge/bridge_common.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/iis/metabase.h"
#include "platform/iis/sites.h"

namespace platform::iis::bridge {

void putText(std::string_view text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

namespace {
// Properties of a virtual folder that an empty folder name addresses on the root folder.
bool folderProperty(std::string_view property) {
  for (const char* name : {"Path", "AppRoot", "AppIsolated", "AppFriendlyName", "AppPoolId", "ScriptMaps"})
    if (property.size() == std::strlen(name) && strncasecmp(property.data(), name, property.size()) == 0) return true;
  return false;
}
}  // namespace

bool getProperty(int site, const char* folder, std::string_view property, std::string& value) {
  const std::string f = folder ? folder : "";
  if (f.empty() && !folderProperty(property) && IISGetProperty(site, true, "", property, value, false)) return true;
  return IISGetProperty(site, false, f, property, value, false);
}

bool setProperty(int site, const char* folder, std::string_view property, std::string_view value) {
  const std::string f = folder ? folder : "";
  return IISSetProperty(site, f.empty() && !folderProperty(property), f, property, value, false);
}

}  // namespace platform::iis::bridge
