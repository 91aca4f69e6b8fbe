#include "setup/controls/balloon_layout.h"

#include <algorithm>
#include <sstream>

namespace setup::controls {

namespace {

constexpr int kTextLeft = 10;
constexpr int kMinTextWidth = 350;

Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

int BalloonDirection(const BalloonPlace& place) {
  if (place.tray_anchored) {
    switch (place.taskbar_edge) {
      case 0: return 0;  // taskbar on the left
      case 1: return 3;  // on the top
      default: return 1;  // on the right or the bottom
    }
  }
  const Point c = Centre(place.anchor);
  const Rect& wa = place.work_area;
  const bool left = c.x < wa.left + (wa.right - wa.left) / 2;
  const bool upper = c.y < wa.top + (wa.bottom - wa.top) / 2;
  if (upper) return left ? 2 : 3;
  return left ? 0 : 1;
}

BalloonLayout LayOutBalloon(const BalloonContents& contents, const BalloonPlace& place,
                            const BalloonMeasure& measure) {
  BalloonLayout l;
  // Contents: the title beside the icon (or in its place), the text below, at least 350 wide.
  l.title.x = contents.has_icon ? 34 : 10;
  l.title_size = measure(contents.title, true, 0);
  const int title_right = l.title.x + l.title_size.width;
  l.text.x = kTextLeft;
  l.text_visible = !contents.text.empty();
  int content_width = 0, content_height = 0;
  if (l.text_visible) {
    const int wrap = std::max(title_right - kTextLeft, kMinTextWidth);
    l.text_size = measure(contents.text, false, wrap);
    content_width = l.text_size.width;
    content_height = l.text_size.height;
  }
  if (contents.has_client) {
    content_width = std::max(content_width, contents.client_size.width);
    content_height = contents.client_size.height + (l.text_visible ? l.text_size.height + 4 : 0);
  }

  // Size.
  int width = std::max(title_right + 10, l.text.x + content_width + 10);
  width = std::max(width, title_right + contents.close_size.width + 11);
  l.close.x = width - contents.close_size.width - 6;
  l.client_width = width - 2 * l.text.x;
  l.client.x = l.text.x;

  int left = 0, top = 0, height = 0;
  const Rect& wa = place.work_area;
  if (place.anchor.empty()) {
    l.direction = -1;
    l.title.y = 11;
    l.text.y = l.title.y + l.title_size.height + 8;
    l.client.y = l.text_visible ? l.text.y + l.text_size.height + 5 : l.text.y;
    l.icon = {10, 10};
    l.close.y = 6;
    height = l.text.y + content_height + 10;
    left = wa.right - width;
    top = wa.bottom - height;
  } else {
    l.direction = BalloonDirection(place);
    const bool tail_at_top = l.direction >= 2;
    l.title.y = tail_at_top ? 32 : 11;
    l.icon = {10, tail_at_top ? 31 : 10};
    l.text.y = l.title.y + l.title_size.height + 8;
    height = l.text.y + content_height + (tail_at_top ? 10 : 31);
    l.client.y = l.text_visible ? l.text.y + l.text_size.height + 4 : l.text.y;
    l.close.y = l.title.y - 5;
    const Rect& a = place.anchor;
    if (place.tray_anchored) {
      const Point c = Centre(a);
      switch (l.direction) {
        case 0: left = c.x - 21; top = c.y - height - 2; break;
        case 1: left = c.x - width + 21; top = c.y - height - 1; break;
        default: left = c.x - width + 21; top = a.bottom - 12; break;
      }
      left = std::min(left, place.screen_width - width);
      top = std::min(top, place.screen_height - height);
    } else {
      switch (l.direction) {
        case 0: left = a.right - 23; top = a.top - height + 3; break;
        case 1: left = a.left - width + 23; top = a.top - height + 4; break;
        case 2: left = a.right - 23; top = a.bottom - 6; break;
        default: left = a.left - width + 23; top = a.bottom - 7; break;
      }
      left = std::min(left, wa.right - width);
      top = std::min(top, wa.bottom - height);
    }
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  l.bounds = {left, top, left + width, top + height};

  // Region: the rounded body and the tail.
  const int w = width, h = height;
  switch (l.direction) {
    case -1: l.body = {0, 0, w, h}; break;
    case 0: l.body = {0, 0, w, h - 19}; l.tail = {{20, h - 21}, {20, h}, {40, h - 21}}; break;
    case 1: l.body = {0, 0, w, h - 19}; l.tail = {{w - 40, h - 21}, {w - 20, h}, {w - 20, h - 21}}; break;
    case 2: l.body = {0, 23, w, h}; l.tail = {{20, 2}, {20, 23}, {40, 23}}; break;
    default: l.body = {0, 23, w, h}; l.tail = {{w - 20, 2}, {w - 20, 23}, {w - 40, 23}}; break;
  }
  return l;
}

TextSize ApproximateTextSize(const std::string& text, bool bold, int wrap_width) {
  const int per_char = bold ? 7 : 6, line_height = 13;
  TextSize size;
  int lines = 0;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    int line = 0;
    ++lines;
    std::istringstream words(paragraph);
    std::string word;
    while (words >> word) {
      const int w = static_cast<int>(word.size()) * per_char;
      const int with_space = line == 0 ? w : line + per_char + w;
      if (wrap_width > 0 && line > 0 && with_space > wrap_width) {
        size.width = std::max(size.width, line);
        ++lines;
        line = w;
      } else {
        line = with_space;
      }
    }
    size.width = std::max(size.width, line);
  }
  size.height = std::max(lines, 1) * line_height;
  return size;
}

}  // namespace setup::controls
