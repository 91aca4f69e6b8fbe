// Runs in a process of its own: it checks that the headless choice creates no Qt object at all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "platform/ui/qt/ui_services.h"

namespace platform::ui::qt {
namespace {

struct EnvCase {
  const char* display;
  const char* wayland;
  const char* platform;
  bool silent;
  bool wanted;
};

void SetOrUnset(const char* name, const char* value) {
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

TEST(HeadlessFactory, DisplayWantedFollowsTheEnvironmentAndSilence) {
  const EnvCase cases[] = {
      {nullptr, nullptr, nullptr, false, false}, {":0", nullptr, nullptr, false, true},
      {nullptr, "wayland-0", nullptr, false, true}, {nullptr, nullptr, "offscreen", false, true},
      {":0", "wayland-0", "xcb", true, false},    {"", "", "", false, false},
  };
  for (const auto& c : cases) {
    SetOrUnset("DISPLAY", c.display);
    SetOrUnset("WAYLAND_DISPLAY", c.wayland);
    SetOrUnset("QT_QPA_PLATFORM", c.platform);
    EXPECT_EQ(DisplayWanted(c.silent), c.wanted)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.platform ? c.platform : "-") << " silent=" << c.silent;
  }
}

TEST(HeadlessFactory, NoDisplayOrSilentGivesRecordersAndNoQtObject) {
  for (bool silent : {false, true}) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (silent) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a display exists, but the run is silent
    else ::unsetenv("QT_QPA_PLATFORM");
    Dispatcher dispatcher;
    UiServices s = MakeUiServices({.silent = silent, .owner = {}, .dispatcher = &dispatcher});
    EXPECT_FALSE(s.screen);
    EXPECT_EQ(s.loop, nullptr);
    auto* boxes = dynamic_cast<RecordingMessageBoxService*>(s.message_boxes.get());
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->show("Continue?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDNO);
    auto* picker = dynamic_cast<RecordingFolderPicker*>(s.folder_picker.get());
    ASSERT_NE(picker, nullptr);
    picker->queueAnswer(std::string("D:\\Apps"));
    EXPECT_EQ(picker->browse("Choose", "C:\\"), std::optional<std::string>("D:\\Apps"));
    EXPECT_EQ(picker->browse("Again", ""), std::nullopt);  // default: cancel
    ASSERT_EQ(picker->requests().size(), 2u);
    EXPECT_EQ(picker->requests()[1].title, "Again");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
  }
}

}  // namespace
}  // namespace platform::ui::qt
