#include "platform/ui/notification_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/dispatcher.h"

namespace platform::ui {
namespace {

NotifyIconData Record(std::intptr_t window, std::uint32_t flags, std::string_view tip = {}) {
  NotifyIconData d;
  d.hWnd = window;
  d.uID = static_cast<std::uint32_t>(window);
  d.uFlags = flags;
  d.uCallbackMessage = 1025;
  d.hIcon = ApplicationIcon();
  d.setTip(tip);
  return d;
}

TEST(NotificationArea, FieldsAreCutToTheirSizeLessOne) {
  struct Case {
    std::string text;
    std::size_t tip, info, title;
  } cases[] = {
      {std::string(200, 'a'), 127, 200, 63},
      {std::string(300, 'b'), 127, 255, 63},
      {"short", 5, 5, 5},
      {std::string("ab\0cd", 5), 2, 2, 2},
  };
  for (const Case& c : cases) {
    NotifyIconData d;
    d.setTip(c.text);
    d.setInfo(c.text);
    d.setInfoTitle(c.text);
    EXPECT_EQ(d.tip().size(), c.tip);
    EXPECT_EQ(d.info().size(), c.info);
    EXPECT_EQ(d.infoTitle().size(), c.title);
  }
  NotifyIconData d;
  d.setTip("a longer tip");
  d.setTip("ab");
  EXPECT_EQ(d.tip(), "ab");  // nothing of the old text is left behind the new one
}

TEST(NotificationArea, RecorderKeepsIconsAsTheShellDoes) {
  RecordingNotificationArea area;
  const std::intptr_t w = AllocateMessageWindow();
  EXPECT_FALSE(area.notify(NIM_MODIFY, Record(w, NIF_TIP, "x")));  // not there yet
  EXPECT_TRUE(area.notify(NIM_ADD, Record(w, NIF_MESSAGE | NIF_ICON | NIF_TIP, "Setup")));
  EXPECT_FALSE(area.notify(NIM_ADD, Record(w, NIF_ICON)));  // already there

  NotifyIconData balloon = Record(w, NIF_MESSAGE | NIF_ICON | NIF_INFO, "ignored without NIF_TIP");
  balloon.setInfo("Done");
  balloon.setInfoTitle("Setup");
  balloon.uTimeout = 30000;
  balloon.dwInfoFlags = NIIF_WARNING;
  EXPECT_TRUE(area.notify(NIM_MODIFY, balloon));
  const NotifyIconData* shown = area.icon(w, static_cast<std::uint32_t>(w));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->tip(), "Setup");
  EXPECT_EQ(shown->info(), "Done");
  EXPECT_EQ(shown->uTimeout, 30000u);
  EXPECT_EQ(shown->dwInfoFlags, NIIF_WARNING);

  NotifyIconData wrong_size = Record(w, NIF_TIP);
  wrong_size.cbSize = 88;
  EXPECT_FALSE(area.notify(NIM_MODIFY, wrong_size));

  EXPECT_TRUE(area.notify(NIM_DELETE, Record(w, 0)));
  EXPECT_FALSE(area.notify(NIM_DELETE, Record(w, 0)));
  EXPECT_EQ(area.iconCount(), 0u);
  ASSERT_EQ(area.calls().size(), 7u);
  EXPECT_FALSE(area.calls()[0].accepted);
  EXPECT_TRUE(area.calls()[3].accepted);
  EXPECT_EQ(area.lines()[3].rfind("modify window=" + std::to_string(w), 0), 0u);
  EXPECT_NE(area.lines()[3].find("flags=0x13"), std::string::npos);
  EXPECT_NE(area.lines()[3].find("timeout=30000 infoflags=2"), std::string::npos);
  EXPECT_NE(area.lines()[2].find(" refused"), std::string::npos);
}

TEST(NotificationArea, RefusingShellChangesNothing) {
  RecordingNotificationArea area;
  const std::intptr_t w = AllocateMessageWindow();
  ASSERT_TRUE(area.notify(NIM_ADD, Record(w, NIF_TIP, "one")));
  area.setRefusing(true);
  EXPECT_FALSE(area.notify(NIM_MODIFY, Record(w, NIF_TIP, "two")));
  EXPECT_FALSE(area.notify(NIM_DELETE, Record(w, 0)));
  area.setRefusing(false);
  ASSERT_NE(area.icon(w, static_cast<std::uint32_t>(w)), nullptr);
  EXPECT_EQ(area.icon(w, static_cast<std::uint32_t>(w))->tip(), "one");
}

TEST(NotificationArea, CallbacksReachTheSinkOfTheirIconThroughTheDispatcher) {
  Dispatcher dispatcher;
  RecordingNotificationArea area;
  area.setDispatcher(&dispatcher);
  const std::intptr_t w = AllocateMessageWindow(), other = AllocateMessageWindow();
  std::vector<NotifyCallback> got;
  area.setSink(w, static_cast<std::uint32_t>(w), [&](const NotifyCallback& c) { got.push_back(c); });
  area.setSink(other, static_cast<std::uint32_t>(other), [&](const NotifyCallback&) { ADD_FAILURE(); });

  EXPECT_FALSE(area.inject(w, static_cast<std::uint32_t>(w), WM_LBUTTONDOWN));  // no icon: no message
  ASSERT_TRUE(area.notify(NIM_ADD, Record(w, NIF_ICON)));
  EXPECT_FALSE(area.inject(w, static_cast<std::uint32_t>(w), WM_LBUTTONDOWN));  // no callback message given
  ASSERT_TRUE(area.notify(NIM_MODIFY, Record(w, NIF_MESSAGE)));
  EXPECT_TRUE(area.inject(w, static_cast<std::uint32_t>(w), WM_LBUTTONUP, {10, 20}, kShiftKey));
  EXPECT_TRUE(got.empty());  // a posted message: runs when the main thread pumps
  dispatcher.pumpAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 1025u);
  EXPECT_EQ(got[0].event, WM_LBUTTONUP);
  EXPECT_EQ(got[0].cursor, (Point{10, 20}));
  EXPECT_EQ(got[0].keys, kShiftKey);

  // A sink removed before the pump gets nothing.
  EXPECT_TRUE(area.inject(w, static_cast<std::uint32_t>(w), WM_LBUTTONDBLCLK));
  area.setSink(w, static_cast<std::uint32_t>(w), nullptr);
  dispatcher.pumpAll();
  EXPECT_EQ(got.size(), 1u);
}

TEST(NotificationArea, TaskbarRestartDropsIconsAndAnnouncesTaskbarCreated) {
  RecordingNotificationArea area;
  const std::intptr_t w = AllocateMessageWindow();
  int created = 0, again = 0;
  const int id = area.subscribeTaskbarCreated([&] {
    ++created;
    again += area.notify(NIM_ADD, Record(w, NIF_ICON)) ? 1 : 0;
  });
  ASSERT_TRUE(area.notify(NIM_ADD, Record(w, NIF_ICON)));
  area.restartTaskbar();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(again, 1);  // the add succeeds: the restarted tray had lost the icon
  area.unsubscribeTaskbarCreated(id);
  area.restartTaskbar();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(area.iconCount(), 0u);
}

TEST(NotificationArea, RectanglesAreUnknownUntilTheShellKnowsThem) {
  RecordingNotificationArea area;
  const std::intptr_t w = AllocateMessageWindow();
  Rect r;
  EXPECT_FALSE(area.areaRect(r));
  area.setIconRect(w, 1, {100, 200, 116, 216});
  EXPECT_FALSE(area.iconRect(w, 1, r));  // the icon is not shown
  NotifyIconData d = Record(w, NIF_ICON);
  d.uID = 1;
  ASSERT_TRUE(area.notify(NIM_ADD, d));
  ASSERT_TRUE(area.iconRect(w, 1, r));
  EXPECT_EQ(r, (Rect{100, 200, 116, 216}));
}

TEST(NotificationArea, LogFileGetsOneLinePerCall) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto log = std::filesystem::path(tmp ? tmp : "/tmp") / "tray-log-test.txt";
  std::filesystem::create_directories(log.parent_path());
  std::filesystem::remove(log);
  setenv("QEL_TRAY_LOG", log.c_str(), 1);
  {
    RecordingNotificationArea area;
    const std::intptr_t w = AllocateMessageWindow();
    area.notify(NIM_ADD, Record(w, NIF_TIP, "Caf\xE9"));  // Windows-1252 in, UTF-8 in the log
    area.notify(NIM_DELETE, Record(w, 0));
  }
  unsetenv("QEL_TRAY_LOG");
  std::ifstream in(log);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, third));
  EXPECT_NE(first.find("add "), std::string::npos);
  EXPECT_NE(first.find("tip=\"Caf\xC3\xA9\""), std::string::npos);
  EXPECT_EQ(second.rfind("delete ", 0), 0u);
  std::filesystem::remove(log);
}

TEST(NotificationArea, IconsKeepTheirImagesUntilDestroyed) {
  const IconHandle h = CreateIconFromImage({1, 2, 3});
  EXPECT_NE(h, 0);
  EXPECT_EQ(IconImage(h), (std::vector<std::uint8_t>{1, 2, 3}));
  DestroyIcon(h);
  EXPECT_TRUE(IconImage(h).empty());
  EXPECT_EQ(CreateIconFromImage({}), 0);
  DestroyIcon(ApplicationIcon());  // the program's icon stays
  ASSERT_GT(IconImage(ApplicationIcon()).size(), 54u);
  EXPECT_EQ(IconImage(ApplicationIcon())[0], 'B');
}

}  // namespace
}  // namespace platform::ui
