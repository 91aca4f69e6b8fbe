#include "setup/forms/form_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace setup {
namespace {

namespace forms = platform::ui::forms;
using Color = Canvas::Color;
using platform::ui::EncodeBitmap;
using platform::ui::EncodeIcon;
using platform::ui::InEllipse;

// A globe of radius r at (cx, cy): outline, sea (shaded when asked), land, and the lines of a grid.
void DrawGlobe(Canvas& c, double cx, double cy, double r, bool shaded, Color outline, Color sea, Color land,
               Color grid) {
  c.FillCircle(outline, cx, cy, r);
  c.FillCircle(sea, cx, cy, r - 1);
  if (shaded)  // lighter towards the top left, where the light comes from
    for (int i = 1; i <= 4; ++i) {
      const auto lift = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + 14 * i)); };
      c.FillCircle({lift(sea.r), lift(sea.g), lift(sea.b)}, cx - 0.09 * r * i, cy - 0.09 * r * i, (r - 1) * (1 - 0.16 * i));
    }
  const double inner = r - 1;
  auto inGlobe = [&](double x, double y) { return InEllipse(x, y, cx, cy, inner, inner); };
  c.Fill(land, [&](double x, double y) {
    return inGlobe(x, y) && (InEllipse(x, y, cx - 0.35 * r, cy - 0.25 * r, 0.38 * r, 0.3 * r) ||
                             InEllipse(x, y, cx - 0.2 * r, cy + 0.4 * r, 0.2 * r, 0.35 * r) ||
                             InEllipse(x, y, cx + 0.45 * r, cy - 0.05 * r, 0.3 * r, 0.45 * r));
  });
  const double w = std::max(0.45, r / 18);  // half the width of a grid line
  c.Fill(grid, [&](double x, double y) {
    if (!inGlobe(x, y)) return false;
    const double dx = (x - cx) / (0.5 * inner), dy = (y - cy) / inner;
    const double ring = std::sqrt(dx * dx + dy * dy);
    return std::abs(y - cy) < w || std::abs(x - cx) < w || std::abs(ring - 1.0) * 0.5 * inner < w;
  });
}

// The colours of a cardboard package: lid, side, front, tape, the lid's edge.
struct PackageColours {
  Color lid, side, front, tape, edge;
};
constexpr PackageColours kCardboard = {{236, 200, 140}, {170, 125, 65}, {214, 170, 100}, {140, 100, 50}, {110, 75, 35}};
// The same in the standard colours of a 16-colour image.
constexpr PackageColours kCardboard16 = {{255, 255, 0}, {128, 0, 0}, {128, 128, 0}, {0, 0, 0}, {0, 0, 0}};

// A closed package, drawn on a 24-pixel grid scaled by `s` and moved by (dx, dy).
void DrawPackage(Canvas& c, double s, double dx, double dy, const PackageColours& k) {
  auto at = [&](std::vector<std::pair<double, double>> points) {
    for (auto& [x, y] : points) x = dx + x * s, y = dy + y * s;
    return points;
  };
  c.FillPolygon(k.lid, at({{1.5, 8.5}, {6.5, 3.5}, {22.5, 3.5}, {17.5, 8.5}}));
  c.FillPolygon(k.side, at({{17.5, 8.5}, {22.5, 3.5}, {22.5, 17.5}, {17.5, 22.5}}));
  c.FillRect(k.front, dx + 1.5 * s, dy + 8.5 * s, dx + 17.5 * s, dy + 22.5 * s);
  c.FillPolygon(k.tape, at({{8, 8.5}, {13, 3.5}, {15, 3.5}, {10, 8.5}}));
  c.FillRect(k.tape, dx + 8 * s, dy + 8.5 * s, dx + 10 * s, dy + 22.5 * s);
  c.FillRect(k.edge, dx + 1.5 * s, dy + 8 * s, dx + 17.5 * s, dy + 9 * s);
}

forms::Picture Bitmap(const Canvas& canvas) {
  return forms::Picture{"TBitmap", EncodeBitmap(canvas, {255, 255, 255})};  // the retry forms are white
}

}  // namespace

forms::Picture DownloadPicture() {
  Canvas c(24, 24);
  DrawGlobe(c, 10.5, 10.5, 10, true, {20, 60, 140}, {40, 110, 200}, {70, 160, 80}, {200, 225, 255});
  const std::vector<std::pair<double, double>> arrow = {{15.5, 10.5}, {20.5, 10.5}, {20.5, 16.5}, {23.5, 16.5},
                                                        {18, 23},     {12.5, 16.5}, {15.5, 16.5}};
  c.FillPolygon({20, 90, 30}, arrow);
  std::vector<std::pair<double, double>> inner;
  for (auto [x, y] : arrow) inner.emplace_back(18 + (x - 18) * 0.78, 16.5 + (y - 16.5) * 0.8);
  c.FillPolygon({60, 180, 70}, inner);
  return Bitmap(c);
}

forms::Picture ExtractPicture() {
  Canvas c(24, 24);
  DrawPackage(c, 1, 0, 0, kCardboard);
  return Bitmap(c);
}

forms::Picture NoticePicture() {
  Canvas c(17, 17);
  c.FillPolygon({150, 110, 0}, {{8.5, 0.5}, {16.8, 15.8}, {0.2, 15.8}});
  c.FillPolygon({250, 205, 40}, {{8.5, 2.6}, {15, 14.6}, {2, 14.6}});
  c.FillRect({0, 0, 0}, 7.7, 5.5, 9.3, 11);
  c.FillCircle({0, 0, 0}, 8.5, 12.6, 0.95);
  return Bitmap(c);
}

forms::Picture LanguageIcon(int colours) {
  Canvas c(32, 32);
  if (colours == 16)  // the standard colours as they are: navy, blue, green and white
    DrawGlobe(c, 16, 16, 15, false, {0, 0, 128}, {0, 0, 255}, {0, 128, 0}, {255, 255, 255});
  else
    DrawGlobe(c, 16, 16, 15, true, {20, 50, 120}, {40, 105, 195}, {60, 150, 70}, {205, 225, 250});
  return forms::Picture{"TIcon", EncodeIcon(c, colours == 16 ? 4 : 8)};
}

forms::Picture SetupIcon(int colours) {
  Canvas c(32, 32);
  const bool standard = colours == 16;
  DrawPackage(c, 1.25, 1, 3, standard ? kCardboard16 : kCardboard);
  // The arrow going in, from the top right.
  const std::vector<std::pair<double, double>> arrow = {{22, 0.5}, {28, 0.5}, {28, 8}, {31.5, 8},
                                                        {25, 15.5}, {18.5, 8}, {22, 8}};
  c.FillPolygon(standard ? Color{0, 128, 0} : Color{20, 90, 30}, arrow);
  std::vector<std::pair<double, double>> inner;
  for (auto [x, y] : arrow) inner.emplace_back(25 + (x - 25) * 0.72, 8 + (y - 8) * 0.8);
  c.FillPolygon(standard ? Color{0, 255, 0} : Color{60, 180, 70}, inner);
  return forms::Picture{"TIcon", EncodeIcon(c, standard ? 4 : 8)};
}

}  // namespace setup
