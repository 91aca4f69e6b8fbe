#include "platform/ui/drawing.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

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

}  // namespace

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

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

void Canvas::FillLine(Color color, double x1, double y1, double x2, double y2, double width) {
  Fill(color, [&](double x, double y) {
    const double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / length2, 0.0, 1.0) : 0.0;
    const double px = x1 + t * dx - x, py = y1 + t * dy - y;
    return px * px + py * py <= width * width / 4;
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

std::vector<std::uint8_t> EncodeAlphaBitmap(const Canvas& canvas) {
  const std::uint32_t header = 14 + 108, image = 4u * canvas.width() * canvas.height();
  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, header + image);
  Put32(out, 0);
  Put32(out, header);
  Put32(out, 108);  // BITMAPV4HEADER
  Put32(out, static_cast<std::uint32_t>(canvas.width()));
  Put32(out, static_cast<std::uint32_t>(canvas.height()));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 3);  // BI_BITFIELDS
  Put32(out, image);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put32(out, mask);  // R, G, B, A
  Put32(out, 0x73524742);                 // "sRGB"
  out.resize(out.size() + 12 * 4, 0);     // end points and gamma
  for (int y = canvas.height() - 1; y >= 0; --y)  // bottom-up
    for (int x = 0; x < canvas.width(); ++x) {
      const Canvas::Color p = canvas.at(x, y);
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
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

}  // namespace platform::ui
