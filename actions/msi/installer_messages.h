// Windows Installer messages and progress: the external interface handler that the runner registers while a
// package runs. It turns the installer's messages into message boxes on the wizard (or silent answers),
// progress records into one position and total, and hands both to the progress relay after every message; a
// cancel request makes it answer "cancel" (2) to the installer's next message of any kind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace actions::msi {

// What the handler needs of its surroundings; each member may be empty (no box, no taskbar, no relay).
struct MsiHandlerServices {
  // Shows a box (Windows-1252 text and caption, MB_* flags) owned by the wizard window; returns the answer
  // (0 when it could not be shown).
  std::function<int(std::string_view text, std::string_view caption, unsigned flags)> showBox;
  // SetTaskbarProgressState(modal, error, restore).
  std::function<void(bool modal, bool error, bool restore)> taskbar;
  // The language texts of the box titles.
  std::string fatalErrorText = "Fatal Error", errorText = "Error", warningText = "Warning",
              outOfDiskSpaceText = "Out of Disk Space";
};

// The handler state (one for the process).
struct MsiHandlerState {
  bool silent = false;
  std::string caption;
  std::intptr_t ownerWindow = 0;
  std::string actionText;
  int64_t position = 0, total = 0, minimum = 0;
  int32_t step = 0, direction = 0;
  std::string lastMessage;
};

MsiHandlerState& MsiHandler();
void SetMsiHandlerServices(MsiHandlerServices services);

// MsiProgressRelay: (Text, Position, Maximum, Minimum) -> go on (true) or cancel (false).
using MsiProgressRelay = std::function<bool(const std::string& text, int64_t position, int64_t maximum, int64_t minimum)>;

// The installer's callback; `context` is a MsiProgressRelay* or null.
int MsiExternalUIHandler(void* context, uint32_t messageType, const char* message);

// The four fields of a progress record ("1: 0 2: 1650 3: 0 4: 1 "); fields not read are 0.
std::array<int64_t, 4> ParseProgressFields(std::string_view message);

}  // namespace actions::msi
