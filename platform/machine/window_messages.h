// Window messages between the programs of the machine, for the messages Windows sends to every top-level window
// (HWND_BROADCAST) without waiting: SendNotifyMessage's road. A program whose window wants them listens with a
// TopLevelWindowListener; a broadcast queues the message to every listener of the machine and returns at once.
//
// Each listener is a datagram socket in the abstract namespace, named by a file in the machine root's folder
// "windows" (one per listener); a broadcast sends one datagram to each and removes the files of listeners that
// are gone. A message carries its number, wParam and, for the messages whose lParam points to a text, that text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::machine {

// WM_WININICHANGE, also named WM_SETTINGCHANGE: lParam names the section that changed ("Environment").
inline constexpr uint32_t kWmSettingChange = 0x1A;

struct WindowMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  std::string text;  // what lParam points to (Windows-1252)
  bool operator==(const WindowMessage&) const = default;
};

// Queues the message to every listening top-level window of the machine without waiting for any; answers how
// many listeners it reached.
size_t BroadcastWindowMessage(const WindowMessage& message);

// The messages broadcast to the top-level windows, for one window of this process.
class TopLevelWindowListener {
 public:
  TopLevelWindowListener();
  ~TopLevelWindowListener();
  TopLevelWindowListener(const TopLevelWindowListener&) = delete;
  TopLevelWindowListener& operator=(const TopLevelWindowListener&) = delete;

  // False when no listener could be made (no machine root, no socket).
  bool listening() const { return fd_ >= 0; }
  // A descriptor that becomes readable when a message waits (for an event loop).
  int fd() const { return fd_; }
  // The next message, waiting up to timeoutMs; nothing when none came.
  std::optional<WindowMessage> receive(uint32_t timeoutMs);

 private:
  int fd_ = -1;
  std::string file_;  // host path of the file that names this listener
};

}  // namespace platform::machine
