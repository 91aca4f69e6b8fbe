// Small pictures drawn by this program: an RGBA canvas painted shape by shape with smooth edges, and the
// Windows picture files made of it (bitmaps of 24 bits on a background or of 32 bits with alpha, icons of 16
// or 256 colours). The engine's forms, the balloon notices and the tray's program icon draw their pictures here.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace platform::ui {

// Whether (x, y) lies inside the ellipse around (cx, cy) with radii rx and ry.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry);

// A drawing surface of RGBA pixels (straight alpha), transparent at start.
class Canvas {
 public:
  struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
  };
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  Color at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // Paints `color` over every pixel by the share of the pixel's 4 x 4 sample points that `inside` accepts
  // (coordinates in pixels, the pixel (x, y) spanning x..x+1, y..y+1).
  template <typename Inside>
  void Fill(Color color, Inside inside) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
        if (hits) Blend(x, y, color, hits / 16.0);
      }
  }
  void FillCircle(Color color, double cx, double cy, double r);
  void FillRect(Color color, double left, double top, double right, double bottom);
  // A convex or concave polygon (even-odd rule).
  void FillPolygon(Color color, const std::vector<std::pair<double, double>>& points);
  // A straight stroke `width` pixels wide from (x1, y1) to (x2, y2), with round ends.
  void FillLine(Color color, double x1, double y1, double x2, double y2, double width);

 private:
  void Blend(int x, int y, Color color, double coverage);
  int width_, height_;
  std::vector<Color> pixels_;
};

// A 24-bit Windows bitmap file of the canvas, put on `background` where it is not opaque.
std::vector<std::uint8_t> EncodeBitmap(const Canvas& canvas, Canvas::Color background);
// A 32-bit Windows bitmap file of the canvas with its alpha (a version 4 header with the channel masks).
std::vector<std::uint8_t> EncodeAlphaBitmap(const Canvas& canvas);
// An icon file with one image of the canvas: 4 bits a pixel with the 16 standard colours, or 8 bits a pixel
// with 256 colours (a 6 x 6 x 6 colour cube and greys); the mask leaves half-transparent pixels out.
std::vector<std::uint8_t> EncodeIcon(const Canvas& canvas, int bitsPerPixel);

}  // namespace platform::ui
