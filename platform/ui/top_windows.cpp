#include "platform/ui/top_windows.h"

#include "platform/ui/x_display.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform::ui {

std::vector<TopWindow> ListTopWindows() {
  std::vector<TopWindow> list;
  std::lock_guard lock(x11::displayMutex());
  x11::Display* connected = x11::connectedDisplay();
  if (!connected) return list;
  x11::Display& display = *connected;
  for (xcb_window_t window : display.windows()) list.push_back(display.describe(window));
  return list;
}

bool CloseTopWindow(std::uint32_t id) {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* connected = x11::connectedDisplay();
  if (!connected) return false;
  x11::Display& display = *connected;
  auto attributes = xcb_get_window_attributes_reply(display.connection,
                                                    xcb_get_window_attributes(display.connection, id), nullptr);
  if (!attributes) return false;
  std::free(attributes);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = display.atom("WM_PROTOCOLS");
  event.data.data32[0] = display.atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(display.connection, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  return xcb_flush(display.connection) > 0;
}

bool CompositorRunning() {
  std::lock_guard lock(x11::displayMutex());
  x11::Display* connected = x11::connectedDisplay();
  if (!connected) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(connected->screenNumber);
  const xcb_atom_t atom = connected->atom(selection.c_str());
  if (atom == XCB_ATOM_NONE) return false;
  auto owner = xcb_get_selection_owner_reply(connected->connection,
                                             xcb_get_selection_owner(connected->connection, atom), nullptr);
  if (!owner) return false;
  const bool running = owner->owner != XCB_NONE;
  std::free(owner);
  return running;
}

}  // namespace platform::ui
