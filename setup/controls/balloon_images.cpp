#include "setup/controls/balloon_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace setup::controls {

namespace {

namespace forms = platform::ui::forms;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A small canvas painted shape by shape: each shape is a test "is (x, y) inside", sampled 4 x 4 per pixel for
// smooth edges, and blended over what is there.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size * size)) {}

  void Fill(const std::function<bool(double, double)>& inside, Rgba colour) {
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
        if (hits) Blend(pixels_[static_cast<std::size_t>(y * size_ + x)], colour, hits / 16.0);
      }
  }

  // The picture as a 32-bit bitmap file (bottom-up rows, a V4 header with an alpha mask).
  std::vector<std::uint8_t> Bitmap() const {
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const std::uint32_t header = 14 + 108, image = static_cast<std::uint32_t>(size_ * size_ * 4);
    u16(0x4D42);  // "BM"
    u32(header + image);
    u32(0);
    u32(header);
    u32(108);  // BITMAPV4HEADER
    u32(static_cast<std::uint32_t>(size_));
    u32(static_cast<std::uint32_t>(size_));
    u16(1);
    u16(32);
    u32(3);  // BI_BITFIELDS
    u32(image);
    u32(3780);
    u32(3780);
    u32(0);
    u32(0);
    u32(0x00FF0000);  // red, green, blue, alpha masks
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x73524742);  // "sRGB"
    for (int i = 0; i < 12; ++i) u32(0);  // end points and gamma
    for (int y = size_ - 1; y >= 0; --y)
      for (int x = 0; x < size_; ++x) {
        const Rgba& p = pixels_[static_cast<std::size_t>(y * size_ + x)];
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        out.push_back(p.a);
      }
    return out;
  }

 private:
  static void Blend(Rgba& under, Rgba over, double coverage) {
    const double a = over.a / 255.0 * coverage, b = under.a / 255.0 * (1 - a);
    const double out = a + b;
    auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
      return static_cast<std::uint8_t>(std::lround(out > 0 ? (top * a + bottom * b) / out : 0));
    };
    under = {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b),
             static_cast<std::uint8_t>(std::lround(out * 255))};
  }

  int size_;
  std::vector<Rgba> pixels_;
};

auto Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
auto Box(double l, double t, double r, double b) {
  return [=](double x, double y) { return x >= l && x < r && y >= t && y < b; };
}
// A stroke of width `w` from (x1, y1) to (x2, y2).
auto Line(double x1, double y1, double x2, double y2, double w) {
  return [=](double x, double y) {
    const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / len2, 0.0, 1.0);
    const double px = x1 + t * dx - x, py = y1 + t * dy - y;
    return px * px + py * py <= w * w / 4;
  };
}
auto Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    auto side = [&](double x1, double y1, double x2, double y2) { return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1); };
    const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
  };
}

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

std::vector<std::uint8_t> Paint(std::string_view name) {
  if (name == "IDB_BALLOON_INFO") {
    Canvas c(16);
    c.Fill(Circle(8, 8, 7.6), {30, 90, 200, 255});
    c.Fill(Circle(8, 8, 6.6), {60, 130, 230, 255});
    c.Fill(Circle(8, 4.4, 1.3), kWhite);
    c.Fill(Box(6.9, 6.6, 9.1, 12.6), kWhite);
    return c.Bitmap();
  }
  if (name == "IDB_BALLOON_WARNING") {
    Canvas c(16);
    c.Fill(Triangle(8, 0.5, 15.6, 15, 0.4, 15), {150, 110, 0, 255});
    c.Fill(Triangle(8, 2.3, 14.2, 14.2, 1.8, 14.2), {250, 210, 40, 255});
    c.Fill(Box(7.1, 5.5, 8.9, 10.8), kBlack);
    c.Fill(Circle(8, 12.4, 1.05), kBlack);
    return c.Bitmap();
  }
  if (name == "IDB_BALLOON_ERROR") {
    Canvas c(16);
    c.Fill(Circle(8, 8, 7.6), {150, 20, 20, 255});
    c.Fill(Circle(8, 8, 6.6), {220, 40, 40, 255});
    c.Fill(Line(5, 5, 11, 11, 2.1), kWhite);
    c.Fill(Line(11, 5, 5, 11, 2.1), kWhite);
    return c.Bitmap();
  }
  // The close button: a cross, on a framed square while the cursor is over it, a darker one while pressed.
  const bool active = name == "IDB_BALLOON_BUTTON_CLOSE_ACTIVE", pushed = name == "IDB_BALLOON_BUTTON_CLOSE_PUSHED";
  if (!active && !pushed && name != "IDB_BALLOON_BUTTON_CLOSE_INACTIVE") return {};
  Canvas c(14);
  if (active || pushed) {
    c.Fill(Box(0, 0, 14, 14), {110, 110, 110, 255});
    c.Fill(Box(1, 1, 13, 13), pushed ? Rgba{190, 190, 190, 255} : Rgba{250, 250, 250, 255});
  }
  const Rgba cross = active || pushed ? kBlack : Rgba{90, 90, 90, 255};
  c.Fill(Line(4, 4, 10, 10, 1.6), cross);
  c.Fill(Line(10, 4, 4, 10, 1.6), cross);
  return c.Bitmap();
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
