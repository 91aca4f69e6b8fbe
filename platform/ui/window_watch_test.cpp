#include "platform/ui/window_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/ui/testing/private_display.h"

namespace platform::ui {
namespace {

// Waits up to two seconds for the watch's next events.
std::vector<WindowEvent> Next(XWindowWatch& watch) {
  std::vector<WindowEvent> events = watch.Poll();
  pollfd fd{watch.Descriptor(), POLLIN, 0};
  while (events.empty() && ::poll(&fd, 1, 2000) > 0) events = watch.Poll();
  return events;
}

std::vector<WindowEvent::Kind> Kinds(const std::vector<WindowEvent>& events) {
  std::vector<WindowEvent::Kind> kinds;
  for (const WindowEvent& e : events) kinds.push_back(e.kind);
  return kinds;
}

// Another program's windows on a private display: each change to the watched one arrives as its event, and the
// activation moving to another window names that window and its place.
TEST(XWindowWatch, ReportsWhatHappensToTheWindow) {
  XWindowWatch watch;
  EXPECT_FALSE(watch.Watch(0));
  testing::PrivateDisplay x;
  if (!x.ready()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
  xcb_connection_t* c = xcb_connect(x.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto make = [&](std::int16_t left, std::int16_t top) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, left, top, 200, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
  };
  auto atom = [&](const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  const xcb_window_t w = make(100, 100), other = make(400, 300);
  EXPECT_FALSE(watch.Watch(0x7fffff));  // no such window
  ASSERT_TRUE(watch.Watch(w));
  ASSERT_GE(watch.Descriptor(), 0);

  const std::uint32_t wider[] = {300};
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_WIDTH, wider);
  xcb_flush(c);
  EXPECT_EQ(Kinds(Next(watch)), std::vector<WindowEvent::Kind>{WindowEvent::Sized});
  const std::uint32_t to[] = {120, 100};
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
  xcb_flush(c);
  EXPECT_EQ(Kinds(Next(watch)), std::vector<WindowEvent::Kind>{WindowEvent::Moved});
  const std::uint32_t raise[] = {XCB_STACK_MODE_ABOVE};  // a change of stacking only is no move
  xcb_configure_window(c, other, XCB_CONFIG_WINDOW_STACK_MODE, raise);
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, raise);

  const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, active, XCB_ATOM_WINDOW, 32, 1, &w);
  xcb_flush(c);
  EXPECT_EQ(Kinds(Next(watch)), std::vector<WindowEvent::Kind>{WindowEvent::Activated});
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, active, XCB_ATOM_WINDOW, 32, 1, &other);
  xcb_flush(c);
  const std::vector<WindowEvent> lost = Next(watch);
  ASSERT_EQ(Kinds(lost), std::vector<WindowEvent::Kind>{WindowEvent::Deactivated});
  EXPECT_EQ(lost[0].other, static_cast<std::intptr_t>(other));
  EXPECT_EQ(lost[0].otherRect, (Rect{400, 300, 600, 350}));
  EXPECT_FALSE(lost[0].minimised);

  xcb_unmap_window(c, w);
  xcb_flush(c);
  EXPECT_EQ(Kinds(Next(watch)), std::vector<WindowEvent::Kind>{WindowEvent::Closed});
  xcb_map_window(c, w);
  const std::uint32_t iconic[] = {3, 0};
  const xcb_atom_t wm_state = atom("WM_STATE");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wm_state, wm_state, 32, 2, iconic);
  xcb_flush(c);
  EXPECT_EQ(Kinds(Next(watch)), std::vector<WindowEvent::Kind>{WindowEvent::Minimised});

  xcb_destroy_window(c, w);
  xcb_flush(c);
  std::vector<WindowEvent> gone = Next(watch);
  for (int i = 0; i < 5 && (gone.empty() || gone.back().kind != WindowEvent::Destroyed); ++i) {
    const std::vector<WindowEvent> more = Next(watch);
    gone.insert(gone.end(), more.begin(), more.end());
  }
  ASSERT_FALSE(gone.empty());
  EXPECT_EQ(gone.back().kind, WindowEvent::Destroyed);
  watch.Unwatch();
  EXPECT_EQ(watch.Descriptor(), -1);
  xcb_disconnect(c);
}

}  // namespace
}  // namespace platform::ui
