// A Qt program of ours for the start-up window tests: startup_window_child REPORT shows two top-level windows,
// then hides and shows the first again, and writes to REPORT what the display made of them (key=value lines):
// "startup" (the state its parent asked for, or "none"), and for "first", "second" and "again" (the first window
// shown once more) whether the X server has the window mapped, Qt's window state, and the window's _NET_WM_STATE
// atoms and _NET_WM_USER_TIME (0: not to be activated). Exits 0, 1 when the report cannot be written, 2 without a display.
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/process_token.h"
#include "platform/text/usage.h"
#include "platform/ui/qt/ui_services.h"

namespace {

xcb_connection_t* display = nullptr;

bool Mapped(QWidget& w) {
  auto reply = xcb_get_window_attributes_reply(display, xcb_get_window_attributes(display, w.winId()), nullptr);
  const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return viewable;
}

std::string AtomName(xcb_atom_t atom) {
  auto reply = xcb_get_atom_name_reply(display, xcb_get_atom_name(display, atom), nullptr);
  std::string name = reply ? std::string(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)) : "";
  std::free(reply);
  return name;
}

// The 32-bit items of a window property, nullopt when the window has none.
std::optional<std::vector<uint32_t>> Property(QWidget& w, const std::string& name, xcb_atom_t type) {
  auto atom = xcb_intern_atom_reply(
      display, xcb_intern_atom(display, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  std::optional<std::vector<uint32_t>> items;
  if (atom && atom->atom != XCB_ATOM_NONE) {
    auto prop = xcb_get_property_reply(display, xcb_get_property(display, 0, w.winId(), atom->atom, type, 0, 64),
                                       nullptr);
    if (prop && prop->type != XCB_ATOM_NONE) {
      const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(prop));
      items.emplace(values, values + xcb_get_property_value_length(prop) / 4);
    }
    std::free(prop);
  }
  std::free(atom);
  return items;
}

std::string NetWmState(QWidget& w) {
  std::string names;
  for (uint32_t atom : Property(w, "_NET_WM_STATE", XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{}))
    names += (names.empty() ? "" : " ") + AtomName(atom);
  return names;
}

// _NET_WM_USER_TIME: 0 asks the window manager not to activate the window.
std::string UserTime(QWidget& w) {
  auto time = Property(w, "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL);
  return time && !time->empty() ? std::to_string(time->front()) : "none";
}

const char* StateText(const QWidget& w) {
  if (w.windowState() & Qt::WindowMinimized) return "minimized";
  if (w.windowState() & Qt::WindowMaximized) return "maximized";
  return "normal";
}

// Serves Qt until the window is mapped, for at most 10 s.
void WaitMapped(QWidget& w) {
  QElapsedTimer clock;
  clock.start();
  while (!Mapped(w) && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
}

void Report(std::ofstream& out, const char* name, QWidget& w) {
  out << name << ".mapped=" << (Mapped(w) ? 1 : 0) << "\n"
      << name << ".state=" << StateText(w) << "\n"
      << name << ".net_wm_state=" << NetWmState(w) << "\n"
      << name << ".user_time=" << UserTime(w) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::printf("usage: platform_ui_qt_startup_window_child REPORT (a test program)\n");
    return 0;
  }
  if (argc < 2) return 1;
  display = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(display)) return 2;
  platform::ui::qt::EnsureApplication();
  const auto startup = platform::machine::startupShowWindow();

  QWidget first, second;
  first.setWindowTitle("Startup First");
  first.resize(320, 200);
  second.setWindowTitle("Startup Second");
  second.resize(200, 100);
  first.show();
  second.show();
  // The X server handles one client's requests in order: once the second window is mapped, the first one's map
  // (had there been one) was handled before it.
  WaitMapped(second);

  std::ofstream out(argv[1]);
  out << "startup=" << (startup ? std::to_string(*startup) : "none") << "\n";
  Report(out, "first", first);
  Report(out, "second", second);
  first.hide();
  first.show();
  WaitMapped(first);
  Report(out, "again", first);
  out.close();
  xcb_disconnect(display);
  return out ? 0 : 1;
}
