#include "actions/msi/installer_messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/msi/installer.h"

namespace actions::msi {
namespace {

namespace pm = platform::msi;

struct Boxes {
  struct Box {
    std::string text, caption;
    unsigned flags;
  };
  std::vector<Box> shown;
  std::vector<std::string> taskbar;
  int answer = 4;
};

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MsiHandler() = MsiHandlerState{};
    MsiHandler().caption = "Demo - Quillon Wizard";
    MsiHandlerServices s;
    s.showBox = [this](std::string_view text, std::string_view caption, unsigned flags) {
      boxes_.shown.push_back({std::string(text), std::string(caption), flags});
      return boxes_.answer;
    };
    s.taskbar = [this](bool modal, bool error, bool restore) {
      boxes_.taskbar.push_back(std::string(modal ? "modal" : "") + (error ? "+error" : "") + (restore ? "restore" : ""));
    };
    SetMsiHandlerServices(s);
  }
  void TearDown() override { SetMsiHandlerServices({}); }
  Boxes boxes_;
};

TEST(ProgressFields, ReadsUpToFourFieldsInOrder) {
  struct Case {
    const char* text;
    std::array<int64_t, 4> fields;
  } cases[] = {
      {"1: 0 2: 1650 3: 0 4: 1 ", {0, 1650, 0, 1}},
      {"1: 2 2: 12345678901 ", {2, 12345678901LL, 0, 0}},
      {"3: 7 1: 9 ", {7, 9, 0, 0}},  // the digit before ':' is no index
      {"1: 1 2: -5 ", {1, 0, 0, 0}},  // no sign is read: reading stops
      {"", {0, 0, 0, 0}},
      {"junk", {0, 0, 0, 0}},
      {"1: 1 x: 2", {1, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProgressFields(c.text), c.fields) << c.text;
}

TEST_F(HandlerTest, ProgressRecordsMakeOnePositionAndTotal) {
  auto send = [](uint32_t type, const char* text) { return MsiExternalUIHandler(nullptr, type, text); };
  MsiHandlerState& h = MsiHandler();
  EXPECT_EQ(send(pm::kMessageProgress, "1: 0 2: 1000 3: 0 4: 1 "), 1);
  EXPECT_EQ(h.total, 1000);
  EXPECT_EQ(h.direction, 1);
  send(pm::kMessageProgress, "1: 2 2: 300 ");
  EXPECT_EQ(h.position, 300);
  send(pm::kMessageProgress, "1: 3 2: 500 ");
  EXPECT_EQ(h.total, 1500);
  send(pm::kMessageProgress, "1: 1 2: 25 3: 1 ");
  send(pm::kMessageActionData, "File: a.txt");
  EXPECT_EQ(h.position, 325);
  EXPECT_EQ(h.actionText, "File: a.txt");
  send(pm::kMessageProgress, "1: 1 2: 25 3: 0 ");
  send(pm::kMessageActionData, "File: b.txt");
  EXPECT_EQ(h.position, 325);
  // A reset without a total keeps the total, zeroes the position and counts backwards.
  send(pm::kMessageProgress, "1: 0 2: 0 3: 1 ");
  EXPECT_EQ(h.total, 1500);
  EXPECT_EQ(h.position, 0);
  send(pm::kMessageProgress, "1: 2 2: 40 ");
  EXPECT_EQ(h.position, -40);
  EXPECT_EQ(send(pm::kMessageActionStart, "Action 16:01:02: InstallFiles. Copying new files"), 1);
  EXPECT_EQ(h.actionText, "Copying new files");
  send(pm::kMessageActionStart, "NoPeriodHere");
  EXPECT_EQ(h.actionText, "NoPeriodHere");
  EXPECT_EQ(send(pm::kMessageResolveSource, ""), 0);
  EXPECT_EQ(send(pm::kMessageFilesInUse, ""), 0);
  EXPECT_EQ(send(pm::kMessageCommonData, "1: 0 2: 1033 "), 1);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(HandlerTest, BoxesCarryTheKindTitleAndTheInstallersFlags) {
  struct Case {
    uint32_t type;
    const char* text;
    std::string shownText;
    unsigned flags;
    std::string taskbar;
  } cases[] = {
      {pm::kMessageFatalExit, "It broke.", "Fatal Error\r\rIt broke.", 0x10, "modal+error"},
      {pm::kMessageError | 0x02, "Error 1310.", "Error\r\rError 1310.", 0x12, ""},
      {pm::kMessageWarning | 0x01, "Careful.", "Warning\r\rCareful.", 0x31, "modal"},
      {pm::kMessageUser | 0x04, "Sure?", "Sure?", 0x24, "modal"},
      {pm::kMessageOutOfDiskSpace, "Full.", "Out of Disk Space\r\rFull.", 0x10, "modal+error"},
  };
  for (const Case& c : cases) {
    boxes_.shown.clear();
    boxes_.taskbar.clear();
    EXPECT_EQ(MsiExternalUIHandler(nullptr, c.type, c.text), 4) << c.text;
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, c.shownText);
    EXPECT_EQ(boxes_.shown[0].caption, "Demo - Quillon Wizard");
    EXPECT_EQ(boxes_.shown[0].flags, c.flags);
    // While the box is up the taskbar shows the box's state; the state after it is the one before
    // (MsiInstallerAdapter.TheTaskbarIsAsBeforeAfterTheInstallersBoxes, with the engine's taskbar).
    if (c.taskbar.empty()) EXPECT_TRUE(boxes_.taskbar.empty());
    else EXPECT_EQ(boxes_.taskbar.front(), c.taskbar);
  }
  EXPECT_EQ(MsiHandler().lastMessage, "Error 1310.");
}

TEST_F(HandlerTest, SilentAnswersAndCancel) {
  MsiHandler().silent = true;
  EXPECT_EQ(MsiExternalUIHandler(nullptr, pm::kMessageFatalExit, "Fatal text"), 0);
  EXPECT_EQ(MsiHandler().lastMessage, "Fatal text");
  EXPECT_EQ(MsiExternalUIHandler(nullptr, pm::kMessageError | 0x12, "Error text"), 1);
  EXPECT_EQ(MsiHandler().lastMessage, "Error text");
  EXPECT_EQ(MsiExternalUIHandler(nullptr, pm::kMessageWarning, "w"), 1);
  EXPECT_TRUE(boxes_.shown.empty());
  bool cancelled = false;
  std::vector<int64_t> seen;
  MsiProgressRelay relay = [&](const std::string&, int64_t position, int64_t total, int64_t) {
    seen.push_back(position);
    seen.push_back(total);
    return !cancelled;
  };
  EXPECT_EQ(MsiExternalUIHandler(&relay, pm::kMessageProgress, "1: 0 2: 10 3: 0 "), 1);
  cancelled = true;
  // The very next message, whatever its kind, is answered cancel.
  EXPECT_EQ(MsiExternalUIHandler(&relay, pm::kMessageInfo, "x"), 2);
  EXPECT_EQ(MsiExternalUIHandler(&relay, pm::kMessageResolveSource, ""), 2);
  EXPECT_EQ(seen[1], 10);
}

}  // namespace
}  // namespace actions::msi
