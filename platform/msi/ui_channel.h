// Where the install engine's messages go: the external interface handler (MsiSetExternalUI), the internal
// interface level (MsiSetInternalUI) and the installer log (MsiEnableLog). Process-wide, as the installer's are.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace platform::msi {

class UiChannel {
 public:
  // Sends one message: logs it when the log mode asks for its kind, then hands it to the handler when the
  // filter lets it through. Returns the handler's answer, or 0 when none answered.
  static int send(uint32_t messageType, std::string_view text);
  // A line of the log only (verbose detail).
  static void log(std::string_view line);
  // Whether the log is on for a mode bit.
  static bool logs(uint32_t modeBit);
  // Names whose values the log masks (MsiHiddenProperties of the session; PASSWORD names always).
  static void setHiddenProperties(const std::set<std::string>& names);
  static bool hidden(std::string_view name);
  static int uiLevel();
};

}  // namespace platform::msi
