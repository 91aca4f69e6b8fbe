// Where a drawn balloon notice goes and what shape it has: its children's places, its size, its position beside
// the thing it points at (or in the corner of the work area), the direction of its tail and its window region.
// A pure function of the measured contents and the desktop, so the rules hold without a screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/notification_area.h"

namespace setup::controls {

using platform::ui::Point;
using platform::ui::Rect;

struct TextSize {
  int width = 0, height = 0;
  bool operator==(const TextSize&) const = default;
};

// Measures a text in the balloon's font (bold for the title); `wrap_width` 0 is one line per line break, else
// the text is wrapped at word breaks to that width.
using BalloonMeasure = std::function<TextSize(const std::string& text, bool bold, int wrap_width)>;

struct BalloonContents {
  std::string title, text;   // trimmed already
  bool has_icon = false;     // imgIcon holds a picture
  TextSize close_size{14, 14};  // imgClose's picture
  bool has_client = false;   // a client form is hosted
  TextSize client_size;      // its size (the width it wants, its height)
};

struct BalloonPlace {
  Rect anchor;          // the anchor rectangle on screen; empty: none
  bool tray_anchored = false;
  int taskbar_edge = 3;  // ABE_*
  Rect work_area;
  int screen_width = 0, screen_height = 0;
};

struct BalloonLayout {
  int direction = -1;  // -1: no anchor (the corner, no tail); 0, 1 tail at the bottom; 2, 3 tail at the top
  Rect bounds;         // the window on screen
  Point title, text, icon, close, client;  // child positions inside the window
  TextSize title_size, text_size;
  bool text_visible = false;
  int client_width = 0;
  Rect body;                 // the rounded rectangle of the region (corner ellipses 7 x 7)
  std::vector<Point> tail;   // the tail's triangle, empty without one
  int width() const { return bounds.right - bounds.left; }
  int height() const { return bounds.bottom - bounds.top; }
};

inline constexpr int kBalloonCorner = 7;

// The direction the tail takes for an anchor (the place's anchor must not be empty).
int BalloonDirection(const BalloonPlace& place);
BalloonLayout LayOutBalloon(const BalloonContents& contents, const BalloonPlace& place, const BalloonMeasure& measure);

// A measure without a screen: 6 pixels a character (7 bold), 13 pixels a line, words wrapped greedily.
TextSize ApproximateTextSize(const std::string& text, bool bold, int wrap_width);

}  // namespace setup::controls
