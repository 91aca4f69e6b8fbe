// The process's one connection to the X display named by DISPLAY, shared by the helpers that ask the display
// about its windows (top-level windows, the taskbar). Internal to platform/ui.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/top_windows.h"

namespace platform::ui::x11 {

// One connection to the display named by DISPLAY, with the EWMH atoms; null without a display.
struct Display {
  std::string name;
  xcb_connection_t* connection = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  xcb_window_t root = 0;
  int screenNumber = 0;

  explicit Display(std::string displayName) : name(std::move(displayName)) {
    if (name.empty()) return;
    xcb_connection_t* c = xcb_connect(name.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return;
    }
    connection = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
    ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr) != 0;
  }
  ~Display() {
    if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
    if (connection) xcb_disconnect(connection);
  }
  explicit operator bool() const {
    return connection != nullptr && root != 0 && !xcb_connection_has_error(connection);
  }

  xcb_atom_t atom(const char* name) {
    auto reply = xcb_intern_atom_reply(connection,
                                       xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                       nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
  }

  std::vector<xcb_window_t> windows() {
    std::vector<xcb_window_t> list;
    xcb_ewmh_get_windows_reply_t clients;
    if (ewmhReady && xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &clients, nullptr)) {
      list.assign(clients.windows, clients.windows + clients.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&clients);
      if (!list.empty()) return list;
    }
    // No window manager keeps a list: the root's children are the top-level windows.
    auto tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) return list;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    list.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return list;
  }

  TopWindow describe(xcb_window_t window) {
    TopWindow w;
    w.id = window;
    xcb_icccm_get_wm_class_reply_t wmClass;
    if (xcb_icccm_get_wm_class_reply(connection, xcb_icccm_get_wm_class(connection, window), &wmClass, nullptr)) {
      if (wmClass.class_name) w.className = wmClass.class_name;
      xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    }
    xcb_ewmh_get_utf8_strings_reply_t name;
    if (ewmhReady && xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, window), &name, nullptr)) {
      w.title.assign(name.strings, name.strings_len);
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    } else {
      xcb_icccm_get_text_property_reply_t text;
      if (xcb_icccm_get_wm_name_reply(connection, xcb_icccm_get_wm_name(connection, window), &text, nullptr)) {
        w.title.assign(text.name, text.name_len);
        xcb_icccm_get_text_property_reply_wipe(&text);
      }
    }
    xcb_window_t owner = XCB_NONE;
    if (xcb_icccm_get_wm_transient_for_reply(connection, xcb_icccm_get_wm_transient_for(connection, window), &owner,
                                             nullptr))
      w.owner = owner;
    // Up to 260 characters of each, as the window list hands them out.
    if (w.className.size() > 260) w.className.resize(260);
    if (w.title.size() > 260) w.title.resize(260);
    return w;
  }
};

// The display lock; hold it around every use of `connectedDisplay()`.
std::mutex& displayMutex();
// The process keeps one connection while DISPLAY names the same display (a new one after an error), so the
// calls of a statement that asks ten times share it. Null without a display.
Display* connectedDisplay();

}  // namespace platform::ui::x11
