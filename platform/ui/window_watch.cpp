#include "platform/ui/window_watch.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::ui {

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

constexpr std::uint32_t kIconicState = 3;

}  // namespace

XWindowWatch::~XWindowWatch() { Unwatch(); }

bool XWindowWatch::Watch(std::intptr_t window) {
  Unwatch();
  const char* display = std::getenv("DISPLAY");
  if (window <= 0 || !display || !*display) return false;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display, &screen_number);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t w = static_cast<xcb_window_t>(window);
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // A checked request: a window that no longer exists answers with an error.
  Reply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_change_window_attributes_checked(c, w, XCB_CW_EVENT_MASK, &mask)));
  if (error || !it.rem) {
    xcb_disconnect(c);
    return false;
  }
  connection_ = c;
  root_ = it.data->root;
  window_ = w;
  gone_ = false;
  const std::uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &root_mask);
  netActive_ = Intern(c, "_NET_ACTIVE_WINDOW");
  netState_ = Intern(c, "_NET_WM_STATE");
  netHidden_ = Intern(c, "_NET_WM_STATE_HIDDEN");
  wmState_ = Intern(c, "WM_STATE");
  const Rect r = RectOf(w);
  x_ = r.left, y_ = r.top, width_ = r.right - r.left, height_ = r.bottom - r.top;
  active_ = ActiveWindow();
  xcb_flush(c);
  return true;
}

void XWindowWatch::Unwatch() {
  if (!connection_) return;
  // Our event selection goes with the connection.
  xcb_disconnect(connection_);
  connection_ = nullptr;
  window_ = root_ = active_ = 0;
}

int XWindowWatch::Descriptor() const { return connection_ ? xcb_get_file_descriptor(connection_) : -1; }

Rect XWindowWatch::RectOf(std::uint32_t window) {
  Rect r;
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!g) return r;
  Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  r.left = at ? at->dst_x : g->x;
  r.top = at ? at->dst_y : g->y;
  r.right = r.left + g->width;
  r.bottom = r.top + g->height;
  return r;
}

std::uint32_t XWindowWatch::ActiveWindow() {
  if (netActive_ == XCB_ATOM_NONE) return 0;
  Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, netActive_, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!p || xcb_get_property_value_length(p.get()) < 4) return 0;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(p.get()));
}

bool XWindowWatch::Minimised() {
  // ICCCM's iconic state, or the EWMH hidden state.
  if (wmState_ != XCB_ATOM_NONE) {
    Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window_, wmState_, wmState_, 0, 1), nullptr));
    if (p && xcb_get_property_value_length(p.get()) >= 4 &&
        *static_cast<std::uint32_t*>(xcb_get_property_value(p.get())) == kIconicState)
      return true;
  }
  if (netState_ == XCB_ATOM_NONE || netHidden_ == XCB_ATOM_NONE) return false;
  Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window_, netState_, XCB_ATOM_ATOM, 0, 64), nullptr));
  if (!p) return false;
  const auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(p.get()));
  const int n = xcb_get_property_value_length(p.get()) / 4;
  for (int i = 0; i < n; ++i)
    if (atoms[i] == netHidden_) return true;
  return false;
}

void XWindowWatch::Handle(const void* any, std::vector<WindowEvent>& out) {
  WindowEvent e;
  const auto* event = static_cast<const xcb_generic_event_t*>(any);
  switch (event->response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != window_) return;
      gone_ = true;
      e.kind = WindowEvent::Destroyed;
      out.push_back(e);
      return;
    case XCB_UNMAP_NOTIFY:
      if (gone_ || reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window != window_) return;
      e.kind = Minimised() ? WindowEvent::Minimised : WindowEvent::Closed;
      out.push_back(e);
      return;
    case XCB_CONFIGURE_NOTIFY: {
      auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (gone_ || c->window != window_) return;
      // A window manager's frame makes the event's position relative to it: ask for the place on screen.
      const Rect r = RectOf(window_);
      if (r.left != x_ || r.top != y_) {
        e.kind = WindowEvent::Moved;
        out.push_back(e);
      }
      if (c->width != width_ || c->height != height_) {
        e.kind = WindowEvent::Sized;
        out.push_back(e);
      }
      x_ = r.left, y_ = r.top, width_ = c->width, height_ = c->height;
      return;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (gone_) return;
      if (p->window == window_ && (p->atom == netState_ || p->atom == wmState_)) {
        if (Minimised()) {
          e.kind = WindowEvent::Minimised;
          e.minimised = true;
          out.push_back(e);
        }
        return;
      }
      if (p->window != root_ || p->atom != netActive_) return;
      const xcb_window_t now = ActiveWindow();
      const xcb_window_t before = active_;
      active_ = now;
      if (now == before) return;
      if (now == window_) {
        e.kind = WindowEvent::Activated;
        e.minimised = Minimised();
        out.push_back(e);
      } else if (before == window_) {
        e.kind = WindowEvent::Deactivated;
        e.minimised = Minimised();
        e.other = now;
        if (now) e.otherRect = RectOf(now);
        out.push_back(e);
      }
      return;
    }
    default:
      return;
  }
}

std::vector<WindowEvent> XWindowWatch::Poll() {
  std::vector<WindowEvent> out;
  if (!connection_) return out;
  // Events read while a reply was awaited wait in the queue too: drain it to the end.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    Handle(event, out);
    std::free(event);
  }
  return out;
}

}  // namespace platform::ui
