#include "setup/forms/form_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace setup {
namespace {

namespace forms = platform::ui::forms;
using Color = Canvas::Color;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BITMAPINFOHEADER.
void PutInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bits, std::uint32_t imageSize,
                   std::uint32_t colours) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // no compression
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
}

std::uint32_t RowBytes(int width, int bits) { return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4); }

// The 16 standard colours, in their usual order.
std::vector<Color> StandardPalette() {
  return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
          {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// A 6 x 6 x 6 colour cube and 40 greys between its steps.
std::vector<Color> CubePalette() {
  std::vector<Color> palette;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                           static_cast<std::uint8_t>(b * 51)});
  for (int i = 0; i < 40; ++i) {
    const auto v = static_cast<std::uint8_t>(6 + i * 6);
    palette.push_back({v, v, v});
  }
  return palette;
}

std::size_t Nearest(const std::vector<Color>& palette, Color c) {
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long dr = c.r - palette[i].r, dg = c.g - palette[i].g, db = c.b - palette[i].b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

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

forms::Picture Bitmap(const Canvas& canvas) {
  return forms::Picture{"TBitmap", EncodeBitmap(canvas, {255, 255, 255})};  // the retry forms are white
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, Color{0, 0, 0, 0}) {}

void Canvas::Blend(int x, int y, Color color, double coverage) {
  Color& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  const double a = coverage * color.a / 255.0, under = p.a / 255.0 * (1 - a), out = a + under;
  if (out <= 0) return;
  auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
    return static_cast<std::uint8_t>(std::lround((top * a + bottom * under) / out));
  };
  p = {mix(color.r, p.r), mix(color.g, p.g), mix(color.b, p.b), static_cast<std::uint8_t>(std::lround(out * 255))};
}

void Canvas::FillCircle(Color color, double cx, double cy, double r) {
  Fill(color, [&](double x, double y) { return InEllipse(x, y, cx, cy, r, r); });
}

void Canvas::FillRect(Color color, double left, double top, double right, double bottom) {
  Fill(color, [&](double x, double y) { return x >= left && x < right && y >= top && y < bottom; });
}

void Canvas::FillPolygon(Color color, const std::vector<std::pair<double, double>>& points) {
  Fill(color, [&](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  });
}

std::vector<std::uint8_t> EncodeBitmap(const Canvas& canvas, Color background) {
  const std::uint32_t row = RowBytes(canvas.width(), 24), image = row * canvas.height();
  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, 54 + image);
  Put32(out, 0);
  Put32(out, 54);
  PutInfoHeader(out, canvas.width(), canvas.height(), 24, image, 0);
  for (int y = canvas.height() - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < canvas.width(); ++x) {
      const Color p = canvas.at(x, y);
      auto over = [&](std::uint8_t top, std::uint8_t bottom) {
        return static_cast<std::uint8_t>((top * p.a + bottom * (255 - p.a) + 127) / 255);
      };
      out.push_back(over(p.b, background.b));
      out.push_back(over(p.g, background.g));
      out.push_back(over(p.r, background.r));
    }
    out.resize(out.size() + row - 3 * canvas.width(), 0);
  }
  return out;
}

std::vector<std::uint8_t> EncodeIcon(const Canvas& canvas, int bitsPerPixel) {
  const std::vector<Color> palette = bitsPerPixel == 4 ? StandardPalette() : CubePalette();
  const int w = canvas.width(), h = canvas.height();
  const std::uint32_t xorRow = RowBytes(w, bitsPerPixel), andRow = RowBytes(w, 1);
  const std::uint32_t imageSize = 40 + 4 * static_cast<std::uint32_t>(palette.size()) + (xorRow + andRow) * h;
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(h));
  out.push_back(static_cast<std::uint8_t>(bitsPerPixel == 4 ? 16 : 0));
  out.push_back(0);
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
  Put32(out, imageSize);
  Put32(out, 22);
  PutInfoHeader(out, w, 2 * h, bitsPerPixel, (xorRow + andRow) * h, static_cast<std::uint32_t>(palette.size()));
  for (const Color& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(xorRow, 0);
    for (int x = 0; x < w; ++x) {
      const Color p = canvas.at(x, y);
      const auto index = static_cast<std::uint8_t>(p.a < 128 ? 0 : Nearest(palette, p));
      if (bitsPerPixel == 8) row[x] = index;
      else row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(andRow, 0);
    for (int x = 0; x < w; ++x)
      if (canvas.at(x, y).a < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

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
  c.FillPolygon({236, 200, 140}, {{1.5, 8.5}, {6.5, 3.5}, {22.5, 3.5}, {17.5, 8.5}});    // the lid
  c.FillPolygon({170, 125, 65}, {{17.5, 8.5}, {22.5, 3.5}, {22.5, 17.5}, {17.5, 22.5}});  // the side
  c.FillRect({214, 170, 100}, 1.5, 8.5, 17.5, 22.5);                                    // the front
  c.FillPolygon({140, 100, 50}, {{8, 8.5}, {13, 3.5}, {15, 3.5}, {10, 8.5}});            // the tape
  c.FillRect({140, 100, 50}, 8, 8.5, 10, 22.5);
  c.FillRect({110, 75, 35}, 1.5, 8, 17.5, 9);  // the edge of the lid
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

}  // namespace setup
