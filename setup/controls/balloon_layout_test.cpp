#include "setup/controls/balloon_layout.h"

#include <gtest/gtest.h>

namespace setup::controls {
namespace {

// Titles measure 100 x 13 (or their given width), texts 200 x 26.
struct Measured {
  int title_width = 100;
  int wrap_asked = -1;
  TextSize operator()(const std::string&, bool bold, int wrap) {
    if (bold) return {title_width, 13};
    wrap_asked = wrap;
    return {200, 26};
  }
};

constexpr Rect kWorkArea{0, 0, 1024, 738};

BalloonPlace Tray(Rect anchor, int edge) { return {anchor, true, edge, kWorkArea, 1024, 768}; }
BalloonPlace Control(Rect anchor) { return {anchor, false, 3, kWorkArea, 1024, 768}; }

TEST(BalloonLayout, DirectionsPlacesAndTails) {
  struct Case {
    const char* what;
    BalloonPlace place;
    int direction;
    Rect bounds, body;
    std::vector<Point> tail;
    int title_top, close_top;
  } cases[] = {
      {"no anchor: the corner of the work area, rounded, no tail", Control({}), -1, {804, 670, 1024, 738},
       {0, 0, 220, 68}, {}, 11, 6},
      {"tray, taskbar at the bottom", Tray({950, 745, 966, 761}, 3), 1, {759, 663, 979, 752}, {0, 0, 220, 70},
       {{180, 68}, {200, 89}, {200, 68}}, 11, 6},
      {"tray, taskbar on the right", Tray({1001, 602, 1017, 618}, 2), 1, {804, 520, 1024, 609}, {0, 0, 220, 70},
       {{180, 68}, {200, 89}, {200, 68}}, 11, 6},
      {"tray, taskbar on the left (kept on screen)", Tray({7, 602, 23, 618}, 0), 0, {0, 519, 220, 608},
       {0, 0, 220, 70}, {{20, 68}, {20, 89}, {40, 68}}, 11, 6},
      {"tray, taskbar at the top", Tray({901, 7, 918, 23}, 1), 3, {710, 11, 930, 100}, {0, 23, 220, 89},
       {{200, 2}, {200, 23}, {180, 23}}, 32, 27},
      {"tray, clamped to the screen's right", Tray({1000, 500, 1010, 510}, 0), 0, {804, 414, 1024, 503},
       {0, 0, 220, 70}, {{20, 68}, {20, 89}, {40, 68}}, 11, 6},
      {"control, upper left", Control({100, 100, 200, 120}), 2, {177, 114, 397, 203}, {0, 23, 220, 89},
       {{20, 2}, {20, 23}, {40, 23}}, 32, 27},
      {"control, upper right", Control({800, 100, 900, 120}), 3, {603, 113, 823, 202}, {0, 23, 220, 89},
       {{200, 2}, {200, 23}, {180, 23}}, 32, 27},
      {"control, lower left", Control({100, 600, 200, 620}), 0, {177, 514, 397, 603}, {0, 0, 220, 70},
       {{20, 68}, {20, 89}, {40, 68}}, 11, 6},
      {"control, lower right", Control({800, 600, 900, 620}), 1, {603, 515, 823, 604}, {0, 0, 220, 70},
       {{180, 68}, {200, 89}, {200, 68}}, 11, 6},
      {"control, clamped to the work area's bottom", Control({800, 0, 900, 720}), 3, {603, 649, 823, 738},
       {0, 23, 220, 89}, {{200, 2}, {200, 23}, {180, 23}}, 32, 27},
      {"control off the screen: left and top at least 0", Control({-50, -50, -40, -40}), 2, {0, 0, 220, 89},
       {0, 23, 220, 89}, {{20, 2}, {20, 23}, {40, 23}}, 32, 27},
  };
  for (const Case& c : cases) {
    BalloonContents contents;
    contents.title = "Title";
    contents.text = "Text";
    contents.has_icon = true;
    Measured m;
    const BalloonLayout l = LayOutBalloon(contents, c.place, std::ref(m));
    EXPECT_EQ(l.direction, c.direction) << c.what;
    EXPECT_EQ(l.bounds, c.bounds) << c.what;
    EXPECT_EQ(l.body, c.body) << c.what;
    EXPECT_EQ(l.tail, c.tail) << c.what;
    EXPECT_EQ(l.title, (Point{34, c.title_top})) << c.what;
    EXPECT_EQ(l.icon, (Point{10, c.title_top - 1})) << c.what;
    EXPECT_EQ(l.text, (Point{10, c.title_top + 13 + 8})) << c.what;
    EXPECT_EQ(l.close, (Point{200, c.close_top})) << c.what;
  }
}

TEST(BalloonLayout, ContentsDecideTheSize) {
  struct Case {
    const char* what;
    bool icon;
    std::string text;
    int title_width;
    bool client;
    int width, height, title_left, wrap;
  } cases[] = {
      // Without a picture the title takes the icon's place; without text only the close button widens it.
      {"no icon, no text", false, "", 100, false, 135, 42, 10, -1},
      {"icon and text: the text decides", true, "Text", 100, false, 220, 68, 34, 350},
      {"a long title widens the text's wrap", true, "Text", 400, false, 459, 68, 34, 424},
      {"a client form below the text", true, "Text", 100, true, 320, 112, 34, 350},
  };
  for (const Case& c : cases) {
    BalloonContents contents;
    contents.title = "T";
    contents.text = c.text;
    contents.has_icon = c.icon;
    contents.has_client = c.client;
    contents.client_size = {300, 40};
    Measured m;
    m.title_width = c.title_width;
    const BalloonLayout l = LayOutBalloon(contents, Control({}), std::ref(m));
    EXPECT_EQ(l.width(), c.width) << c.what;
    EXPECT_EQ(l.height(), c.height) << c.what;
    EXPECT_EQ(l.title.x, c.title_left) << c.what;
    EXPECT_EQ(m.wrap_asked, c.wrap) << c.what;
    EXPECT_EQ(l.text_visible, !c.text.empty()) << c.what;
    EXPECT_EQ(l.close.x, c.width - 14 - 6) << c.what;
    if (c.client) {
      EXPECT_EQ(l.client_width, c.width - 20);
      EXPECT_EQ(l.client, (Point{10, 32 + 26 + 5}));
    }
  }
}

TEST(BalloonLayout, ApproximateMeasureWrapsAtWords) {
  EXPECT_EQ(ApproximateTextSize("abc def", false, 0), (TextSize{42, 13}));
  EXPECT_EQ(ApproximateTextSize("abc def", true, 0), (TextSize{49, 13}));
  EXPECT_EQ(ApproximateTextSize("abc def ghi", false, 40), (TextSize{18, 39}));
  EXPECT_EQ(ApproximateTextSize("one\r\ntwo three", false, 0), (TextSize{54, 26}));
  EXPECT_EQ(ApproximateTextSize("", false, 350), (TextSize{0, 13}));
}

}  // namespace
}  // namespace setup::controls
