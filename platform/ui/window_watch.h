// Following what happens to another program's top-level window: it is destroyed, moved, sized, closed
// (unmapped) or minimised, or it gains or loses the activation. The drawn balloon watches the window it points
// at this way and closes when that window goes or moves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/notification_area.h"

struct xcb_connection_t;

namespace platform::ui {

struct WindowEvent {
  enum Kind { Destroyed, Moved, Sized, Closed, Minimised, Activated, Deactivated };
  Kind kind = Moved;
  bool balloon = false;     // Deactivated: the balloon itself lost the activation, not the watched window
  bool minimised = false;   // Activated / Deactivated: the watched window is minimised
  std::intptr_t other = 0;  // Deactivated: the window taking the activation (0: none)
  Rect otherRect;           // that window's rectangle on screen
};

// The X display's side: a connection of its own (so its events never mix with another helper's replies)
// selects structure and property events on the watched window and property events on the root, where
// _NET_ACTIVE_WINDOW tells which window is active. Poll when Descriptor() is readable; UI thread only.
class XWindowWatch {
 public:
  XWindowWatch() = default;
  ~XWindowWatch();
  XWindowWatch(const XWindowWatch&) = delete;
  XWindowWatch& operator=(const XWindowWatch&) = delete;

  // Follows `window` in place of any earlier one; false without a display or when the window does not exist.
  bool Watch(std::intptr_t window);
  void Unwatch();
  std::intptr_t Watched() const { return window_; }
  // The connection to wait on (-1 while nothing is watched).
  int Descriptor() const;
  // The events that arrived since the last call, in order.
  std::vector<WindowEvent> Poll();

 private:
  bool Minimised();
  Rect RectOf(std::uint32_t window);
  std::uint32_t ActiveWindow();
  void Handle(const void* event, std::vector<WindowEvent>& out);

  ::xcb_connection_t* connection_ = nullptr;
  // X window and atom identifiers.
  std::uint32_t root_ = 0, window_ = 0, active_ = 0;
  std::uint32_t netActive_ = 0, netState_ = 0, netHidden_ = 0, wmState_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool gone_ = false;
};

}  // namespace platform::ui
