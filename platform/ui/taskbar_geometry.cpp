#include "platform/ui/taskbar_geometry.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/machine/profile.h"
#include "platform/ui/x_display.h"

namespace platform::ui {

namespace {

bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The edge a bar lies against: a wide bar the top or bottom, a tall one the left or right, by its centre.
int EdgeOf(const Rect& bar, const Rect& screen) {
  const int width = bar.right - bar.left, height = bar.bottom - bar.top;
  if (width >= height) return (bar.top + bar.bottom) < (screen.top + screen.bottom) ? ABE_TOP : ABE_BOTTOM;
  return (bar.left + bar.right) < (screen.left + screen.right) ? ABE_LEFT : ABE_RIGHT;
}

// The rectangle of a window in root coordinates (empty when it is gone).
Rect RootRect(x11::Display& d, xcb_window_t window) {
  auto geometry = xcb_get_geometry_reply(d.connection, xcb_get_geometry(d.connection, window), nullptr);
  if (!geometry) return {};
  Rect r;
  auto moved = xcb_translate_coordinates_reply(d.connection,
                                               xcb_translate_coordinates(d.connection, window, d.root, 0, 0), nullptr);
  if (moved) {
    r.left = moved->dst_x;
    r.top = moved->dst_y;
    std::free(moved);
  }
  r.right = r.left + geometry->width;
  r.bottom = r.top + geometry->height;
  std::free(geometry);
  return r;
}

// The ancestor of `window` that is a child of the root (the top-level frame); 0 when it is gone.
xcb_window_t TopLevelOf(x11::Display& d, xcb_window_t window) {
  for (int depth = 0; window && window != d.root && depth < 64; ++depth) {
    auto tree = xcb_query_tree_reply(d.connection, xcb_query_tree(d.connection, window), nullptr);
    if (!tree) return 0;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == d.root || parent == 0) return window;
    window = parent;
  }
  return 0;
}

bool IsDock(x11::Display& d, xcb_window_t window) {
  if (!d.ewmhReady) return false;
  xcb_ewmh_get_atoms_reply_t types;
  if (!xcb_ewmh_get_wm_window_type_reply(&d.ewmh, xcb_ewmh_get_wm_window_type(&d.ewmh, window), &types, nullptr))
    return false;
  bool dock = false;
  for (std::uint32_t i = 0; i < types.atoms_len; ++i) dock = dock || types.atoms[i] == d.ewmh._NET_WM_WINDOW_TYPE_DOCK;
  xcb_ewmh_get_atoms_reply_wipe(&types);
  return dock;
}

std::unique_ptr<TaskbarGeometry>& Installed() {
  static std::unique_ptr<TaskbarGeometry> geometry;
  return geometry;
}

}  // namespace

DesktopTaskbar FixedTaskbarGeometry::ProfileDesktop() {
  const auto profile = platform::machine::currentProfile();
  DesktopTaskbar desktop;
  desktop.screen = {0, 0, static_cast<int>(profile.screenWidth), static_cast<int>(profile.screenHeight)};
  desktop.workArea = desktop.screen;
  return desktop;
}

void FixedTaskbarGeometry::moveCursor(Point to) {
  cursor_ = to;
  moves_.push_back(to);
  if (onCursorMoved) onCursorMoved(*this);
}

DesktopTaskbar X11TaskbarGeometry::read() {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* connected = x11::connectedDisplay();
  if (!connected) return FixedTaskbarGeometry::ProfileDesktop();
  x11::Display& d = *connected;
  DesktopTaskbar t;
  t.screen = RootRect(d, d.root);
  t.workArea = t.screen;
  if (d.ewmhReady) {
    std::uint32_t desktop = 0;
    xcb_ewmh_get_current_desktop_reply(&d.ewmh, xcb_ewmh_get_current_desktop(&d.ewmh, d.screenNumber), &desktop,
                                       nullptr);
    xcb_ewmh_get_workarea_reply_t areas;
    if (xcb_ewmh_get_workarea_reply(&d.ewmh, xcb_ewmh_get_workarea(&d.ewmh, d.screenNumber), &areas, nullptr)) {
      if (areas.workarea_len > 0) {
        const auto& a = areas.workarea[desktop < areas.workarea_len ? desktop : 0];
        t.workArea = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.x + a.width),
                      static_cast<int>(a.y + a.height)};
      }
      xcb_ewmh_get_workarea_reply_wipe(&areas);
    }
  }
  // The bar that holds the system tray, else a dock window.
  xcb_window_t bar = 0;
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(d.screenNumber);
  if (const xcb_atom_t atom = d.atom(selection.c_str()); atom != XCB_ATOM_NONE) {
    auto owner = xcb_get_selection_owner_reply(d.connection, xcb_get_selection_owner(d.connection, atom), nullptr);
    if (owner) {
      if (owner->owner) {
        t.trayRect = RootRect(d, owner->owner);
        bar = TopLevelOf(d, owner->owner);
      }
      std::free(owner);
    }
  }
  if (!bar)
    for (xcb_window_t window : d.windows())
      if (IsDock(d, window)) {
        bar = window;
        break;
      }
  if (bar) {
    t.window = static_cast<std::intptr_t>(bar);
    t.windowRect = RootRect(d, bar);
    t.appBarRect = t.windowRect;
    t.edge = EdgeOf(t.windowRect, t.screen);
  }
  return t;
}

Point X11TaskbarGeometry::cursor() {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* d = x11::connectedDisplay();
  if (!d) return {};
  auto pointer = xcb_query_pointer_reply(d->connection, xcb_query_pointer(d->connection, d->root), nullptr);
  if (!pointer) return {};
  const Point p{pointer->root_x, pointer->root_y};
  std::free(pointer);
  return p;
}

void X11TaskbarGeometry::moveCursor(Point to) {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* d = x11::connectedDisplay();
  if (!d) return;
  xcb_warp_pointer(d->connection, XCB_NONE, d->root, 0, 0, 0, 0, static_cast<std::int16_t>(to.x),
                   static_cast<std::int16_t>(to.y));
  xcb_flush(d->connection);
}

std::intptr_t X11TaskbarGeometry::windowAt(Point point) {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* d = x11::connectedDisplay();
  if (!d) return 0;
  auto at = xcb_translate_coordinates_reply(
      d->connection,
      xcb_translate_coordinates(d->connection, d->root, d->root, static_cast<std::int16_t>(point.x),
                                static_cast<std::int16_t>(point.y)),
      nullptr);
  if (!at) return 0;
  const xcb_window_t child = at->child;
  std::free(at);
  return static_cast<std::intptr_t>(child);
}

std::intptr_t X11TaskbarGeometry::mainWindowOf(std::intptr_t window) {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* d = x11::connectedDisplay();
  if (!d || window <= 0) return 0;
  return static_cast<std::intptr_t>(TopLevelOf(*d, static_cast<xcb_window_t>(window)));
}

TaskbarGeometry& taskbarGeometry() {
  if (auto& installed = Installed()) return *installed;
  static X11TaskbarGeometry display;
  static FixedTaskbarGeometry headless({});
  {
    std::lock_guard lock(x11::displayMutex());
    if (x11::connectedDisplay()) return display;
  }
  headless.desktop() = FixedTaskbarGeometry::ProfileDesktop();
  return headless;
}

std::unique_ptr<TaskbarGeometry> setTaskbarGeometry(std::unique_ptr<TaskbarGeometry> geometry) {
  std::swap(Installed(), geometry);
  return geometry;
}

std::intptr_t FindTaskbarWindow() { return taskbarGeometry().read().window; }

int GetTaskbarEdge() {
  const DesktopTaskbar t = taskbarGeometry().read();
  return t.window ? t.edge : ABE_BOTTOM;
}

bool IsTaskbarAutoHide() {
  const DesktopTaskbar t = taskbarGeometry().read();
  return t.window && t.autoHide;
}

Rect GetWorkArea() {
  const DesktopTaskbar t = taskbarGeometry().read();
  Rect area = t.workArea;
  // A taskbar that always stays on top and is always shown already keeps the work area clear of it.
  if (!t.window || (t.alwaysOnTop && !t.autoHide)) return area;
  switch (t.edge) {
    case ABE_LEFT: area.left = t.windowRect.right; break;
    case ABE_TOP: area.top = t.windowRect.bottom; break;
    case ABE_RIGHT: area.right = t.windowRect.left; break;
    default: area.bottom = t.windowRect.top; break;
  }
  return area;
}

bool IsAutoHideTaskbarHidden(bool moveCursor) {
  TaskbarGeometry& geometry = taskbarGeometry();
  const DesktopTaskbar t = geometry.read();
  if (!t.window) return false;
  const bool hidden = t.appBarRect != t.windowRect;
  if (hidden && moveCursor) {
    const Point c = geometry.cursor();
    if (t.edge == ABE_TOP || t.edge == ABE_BOTTOM)
      geometry.moveCursor({c.x, t.windowRect.top});
    else
      geometry.moveCursor({t.windowRect.left, c.y});
  }
  return hidden;
}

void WaitForAutoHideTaskbar() {
  if (!IsTaskbarAutoHide()) return;
  if (!IsAutoHideTaskbarHidden(true)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (IsAutoHideTaskbarHidden(false) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// The notification area's rectangle: what the notification service knows, else the display's tray.
bool AreaRect(const DesktopTaskbar& t, Rect& area) {
  if (NotificationAreaRect(area) && !area.empty()) return true;
  area = t.trayRect;
  return !area.empty();
}

}  // namespace

bool FindTrayIconRect(std::intptr_t window, std::uint32_t identifier, bool exact, Rect& out) {
  out = {};
  const DesktopTaskbar t = taskbarGeometry().read();
  Rect area;
  if (!AreaRect(t, area)) return false;
  const auto os = platform::machine::currentProfile().os;
  const bool nt = os.platformId == 2;
  // The icon's own place is read from the shell's toolbar on the NT family only.
  if (nt && IconRect(window, identifier, out) && !out.empty()) return true;
  out = {};
  const bool xp_or_later = nt && (os.major > 5 || (os.major == 5 && os.minor >= 1));
  if (exact || !xp_or_later) return false;
  // The first icon's place in the notification area.
  const int edge = t.window ? t.edge : ABE_BOTTOM;
  if (edge == ABE_TOP || edge == ABE_BOTTOM) {
    out.left = area.left + 1;
    out.top = area.top + (area.bottom - area.top - 16) / 2;
    out.right = out.left + 17;
    out.bottom = out.top + 16;
  } else {
    out.left = area.left + (area.right - area.left - 16) / 2;
    out.top = area.top + 2;
    out.right = out.left + 16;
    out.bottom = out.top + 16;
  }
  return true;
}

bool IsInNotificationArea(Point point) {
  Rect area;
  return AreaRect(taskbarGeometry().read(), area) && Contains(area, point);
}

std::intptr_t GetMainWindowOf(std::intptr_t window) { return taskbarGeometry().mainWindowOf(window); }

std::intptr_t WindowFromPoint(Point point) { return taskbarGeometry().windowAt(point); }

}  // namespace platform::ui
