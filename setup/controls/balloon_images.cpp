#include "setup/controls/balloon_images.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/drawing.h"

namespace setup::controls {

namespace {

namespace forms = platform::ui::forms;
using platform::ui::Canvas;
using Color = Canvas::Color;

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

std::vector<std::uint8_t> Paint(std::string_view name) {
  if (name == "IDB_BALLOON_INFO") {
    Canvas c(16, 16);
    c.FillCircle({30, 90, 200, 255}, 8, 8, 7.6);
    c.FillCircle({60, 130, 230, 255}, 8, 8, 6.6);
    c.FillCircle(kWhite, 8, 4.4, 1.3);
    c.FillRect(kWhite, 6.9, 6.6, 9.1, 12.6);
    return platform::ui::EncodeAlphaBitmap(c);
  }
  if (name == "IDB_BALLOON_WARNING") {
    Canvas c(16, 16);
    c.FillPolygon({150, 110, 0, 255}, {{8, 0.5}, {15.6, 15}, {0.4, 15}});
    c.FillPolygon({250, 210, 40, 255}, {{8, 2.3}, {14.2, 14.2}, {1.8, 14.2}});
    c.FillRect(kBlack, 7.1, 5.5, 8.9, 10.8);
    c.FillCircle(kBlack, 8, 12.4, 1.05);
    return platform::ui::EncodeAlphaBitmap(c);
  }
  if (name == "IDB_BALLOON_ERROR") {
    Canvas c(16, 16);
    c.FillCircle({150, 20, 20, 255}, 8, 8, 7.6);
    c.FillCircle({220, 40, 40, 255}, 8, 8, 6.6);
    c.FillLine(kWhite, 5, 5, 11, 11, 2.1);
    c.FillLine(kWhite, 11, 5, 5, 11, 2.1);
    return platform::ui::EncodeAlphaBitmap(c);
  }
  // The close button: a cross, on a framed square while the cursor is over it, a darker one while pressed.
  const bool active = name == "IDB_BALLOON_BUTTON_CLOSE_ACTIVE", pushed = name == "IDB_BALLOON_BUTTON_CLOSE_PUSHED";
  if (!active && !pushed && name != "IDB_BALLOON_BUTTON_CLOSE_INACTIVE") return {};
  Canvas c(14, 14);
  if (active || pushed) {
    c.FillRect({110, 110, 110, 255}, 0, 0, 14, 14);
    c.FillRect(pushed ? Color{190, 190, 190, 255} : Color{250, 250, 250, 255}, 1, 1, 13, 13);
  }
  const Color cross = active || pushed ? kBlack : Color{90, 90, 90, 255};
  c.FillLine(cross, 4, 4, 10, 10, 1.6);
  c.FillLine(cross, 10, 4, 4, 10, 1.6);
  return platform::ui::EncodeAlphaBitmap(c);
}

}  // namespace

const forms::Picture& BalloonBitmap(std::string_view name) {
  static std::map<std::string, forms::Picture, std::less<>> painted;
  auto it = painted.find(name);
  if (it == painted.end()) {
    forms::Picture picture;
    picture.data = Paint(name);
    if (!picture.data.empty()) picture.graphic_class = "TBitmap";
    it = painted.emplace(std::string(name), std::move(picture)).first;
  }
  return it->second;
}

}  // namespace setup::controls
