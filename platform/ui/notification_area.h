// The notification area of the taskbar (the shell's notification icons): adding, changing and removing an icon
// with its tooltip and balloon notice, the icon's callback message for mouse actions and balloon notices, the
// screen rectangles of an icon and of the area, and the "TaskbarCreated" notice when the tray comes back.
//
// The record handed to the shell mirrors the shell's 488-byte ANSI notification data; texts are Windows-1252
// and each field keeps at most its size less one character. The process has one service
// (`notificationArea()`): the headless recorder unless a screen installs its own (platform/ui/qt: a
// QSystemTrayIcon per icon). Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

class Dispatcher;

// Commands of the shell's notification-icon call.
enum NotifyCommand : int { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };

// Which fields of the record are valid.
inline constexpr std::uint32_t NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_STATE = 0x8, NIF_INFO = 0x10;
// Balloon icons (the record's info flags).
inline constexpr std::uint32_t NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3;
// The icon's state (NIF_STATE): hidden.
inline constexpr std::uint32_t NIS_HIDDEN = 0x1;

// Mouse messages the shell passes as the callback's event.
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x200, WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202,
                               WM_LBUTTONDBLCLK = 0x203, WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205,
                               WM_RBUTTONDBLCLK = 0x206, WM_MBUTTONDOWN = 0x207, WM_MBUTTONUP = 0x208,
                               WM_MBUTTONDBLCLK = 0x209;
// Balloon notices passed as the callback's event.
inline constexpr std::uint32_t WM_USER = 0x400;
inline constexpr std::uint32_t NIN_BALLOONSHOW = WM_USER + 2, NIN_BALLOONHIDE = WM_USER + 3,
                               NIN_BALLOONTIMEOUT = WM_USER + 4, NIN_BALLOONUSERCLICK = WM_USER + 5;

// Keys down at the time of a callback (the shift state).
inline constexpr unsigned kShiftKey = 0x1, kControlKey = 0x2, kAltKey = 0x4;

// An icon for the notification area: 0 is none. Handles come from CreateIconFromImage or ApplicationIcon.
using IconHandle = std::intptr_t;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The notification record, field by field (the shell's 488-byte layout of the Windows 2000 version).
struct NotifyIconData {
  static constexpr std::uint32_t kSize = 488;
  std::uint32_t cbSize = kSize;
  std::intptr_t hWnd = 0;  // the window that receives the callback message
  std::uint32_t uID = 0;   // the icon's identifier within that window
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  IconHandle hIcon = 0;
  char szTip[128] = {};
  std::uint32_t dwState = 0;
  std::uint32_t dwStateMask = 0;
  char szInfo[256] = {};
  std::uint32_t uTimeout = 0;  // milliseconds the balloon stays
  char szInfoTitle[64] = {};
  std::uint32_t dwInfoFlags = 0;

  std::string tip() const { return std::string(szTip); }
  std::string info() const { return std::string(szInfo); }
  std::string infoTitle() const { return std::string(szInfoTitle); }
  // Copy `text` into the field, cut to 127, 255 or 63 characters (and before the first NUL).
  void setTip(std::string_view text) { CopyField(szTip, text); }
  void setInfo(std::string_view text) { CopyField(szInfo, text); }
  void setInfoTitle(std::string_view text) { CopyField(szInfoTitle, text); }

  template <std::size_t N>
  static void CopyField(char (&field)[N], std::string_view text) {
    std::size_t n = 0;
    for (; n < N - 1 && n < text.size() && text[n] != '\0'; ++n) field[n] = text[n];
    for (std::size_t i = n; i < N; ++i) field[i] = '\0';
  }
};

// What an add or a modify does to the icon the shell holds: the fields `from` names by its flags are taken
// (NIF_INFO takes the info text, title, time-out and info flags; NIF_STATE the state bits of the mask).
void MergeNotifyIconData(NotifyIconData& to, const NotifyIconData& from);

// What the shell sends to an icon's window: the record's callback message with the icon's identifier and the
// event (a mouse message or a balloon notice), and the cursor position and the keys down at that moment.
struct NotifyCallback {
  std::intptr_t window = 0;
  std::uint32_t identifier = 0;
  std::uint32_t message = 0;  // the record's uCallbackMessage
  std::uint32_t event = 0;    // WM_LBUTTONDOWN ... or NIN_BALLOON*
  Point cursor;
  unsigned keys = 0;  // kShiftKey | kControlKey | kAltKey
};
using NotifySink = std::function<void(const NotifyCallback&)>;

// A window of its own for a component that receives the shell's messages (a message-only window): a handle
// unique in the process, never 0.
std::intptr_t AllocateMessageWindow();

class NotificationArea {
 public:
  virtual ~NotificationArea();

  // The shell's call: add (fails when the icon exists), modify or delete (fail when it does not). Only the
  // fields named by uFlags are taken on an add or a modify; NIF_INFO with a non-empty info text shows the
  // balloon. The icon is the pair (hWnd, uID).
  virtual bool notify(NotifyCommand command, const NotifyIconData& data) = 0;
  // The icon's rectangle on screen; false when the icon is not shown or its place is not known.
  virtual bool iconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) = 0;
  // The notification area's rectangle on screen; false when there is no notification area.
  virtual bool areaRect(Rect& out) = 0;

  // Where callbacks of the icons of `window` go (an empty sink removes it). One sink per (window, identifier).
  void setSink(std::intptr_t window, std::uint32_t identifier, NotifySink sink);
  // "TaskbarCreated": `fn` runs each time the tray comes back (after it was gone or changed owner). Returns an
  // id for unsubscribeTaskbarCreated.
  int subscribeTaskbarCreated(std::function<void()> fn);
  void unsubscribeTaskbarCreated(int id);
  // With a dispatcher, callbacks and notices are posted to it (they run when the main thread pumps, as window
  // messages do); without one they run at once.
  void setDispatcher(Dispatcher* dispatcher) { dispatcher_ = dispatcher; }

 protected:
  // For the back-ends: hand a callback to its sink; announce the tray coming back.
  void deliver(const NotifyCallback& callback);
  void taskbarCreated();

 private:
  std::map<std::pair<std::intptr_t, std::uint32_t>, NotifySink> sinks_;
  std::map<int, std::function<void()>> taskbar_created_;
  int next_subscription_ = 1;
  Dispatcher* dispatcher_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted deliveries check it before they run
};

// The headless notification area: keeps the icons as the calls leave them, records every call, and lets tests
// play the user and the shell (clicks, balloon notices, a restarted taskbar, a shell that refuses). When the
// environment variable QEL_TRAY_LOG names a file, every call is also appended to it as one line.
class RecordingNotificationArea : public NotificationArea {
 public:
  struct Call {
    NotifyCommand command;
    NotifyIconData data;
    bool accepted;
  };
  bool notify(NotifyCommand command, const NotifyIconData& data) override;
  bool iconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) override;
  bool areaRect(Rect& out) override;

  const std::vector<Call>& calls() const { return calls_; }
  // Each call as a line: "add|modify|delete window=W id=I flags=0xF message=M icon=H tip="..." info="..."
  // title="..." timeout=T infoflags=F" then " refused" when it was; texts in UTF-8.
  std::vector<std::string> lines() const;
  static std::string Describe(const Call& call);
  void clear() { calls_.clear(); }
  // The icon as the shell holds it (null when not there).
  const NotifyIconData* icon(std::intptr_t window, std::uint32_t identifier) const;
  std::size_t iconCount() const { return icons_.size(); }

  // The shell refuses every call while set (nothing changes, the call is recorded as refused).
  void setRefusing(bool refusing) { refusing_ = refusing; }
  // Rectangles the shell answers with (by default no area and no icon place is known).
  void setAreaRect(const Rect& area) { area_ = area; has_area_ = true; }
  void setIconRect(std::intptr_t window, std::uint32_t identifier, const Rect& rect);
  // The user: a mouse message on an icon (sent only for an icon that is there and has NIF_MESSAGE).
  bool inject(std::intptr_t window, std::uint32_t identifier, std::uint32_t event, Point cursor = {},
              unsigned keys = 0);
  // The taskbar went away and came back: every icon is gone, then TaskbarCreated is announced.
  void restartTaskbar();

 private:
  std::map<std::pair<std::intptr_t, std::uint32_t>, NotifyIconData> icons_;
  std::map<std::pair<std::intptr_t, std::uint32_t>, Rect> rects_;
  std::vector<Call> calls_;
  Rect area_;
  bool has_area_ = false;
  bool refusing_ = false;
};

// Appends `line` to the file the environment variable QEL_TRAY_LOG names (nothing when it is not set): how a
// run's notification-area calls are looked at afterwards.
void WriteTrayLog(const std::string& line);

// The process's service; a RecordingNotificationArea until one is installed.
NotificationArea& notificationArea();
// Installs `area` (null: back to a fresh recorder) and returns the one it replaces.
std::unique_ptr<NotificationArea> setNotificationArea(std::unique_ptr<NotificationArea> area);

// The shell's functions over the process's service.
bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data);
bool IconRect(std::intptr_t window, std::uint32_t identifier, Rect& out);
bool NotificationAreaRect(Rect& out);

// Icons: an image file's bytes (ICO, PNG, BMP) kept under a handle until DestroyIcon. ApplicationIcon is the
// program's own icon (always there). IconImage of an unknown handle is empty.
IconHandle CreateIconFromImage(std::vector<std::uint8_t> image);
void DestroyIcon(IconHandle icon);
const std::vector<std::uint8_t>& IconImage(IconHandle icon);
IconHandle ApplicationIcon();

}  // namespace platform::ui
