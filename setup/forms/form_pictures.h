// The pictures of the engine's own forms, drawn here: small anti-aliased drawings turned into the picture
// files the forms' TImage controls carry. The retry forms have a 24 x 24 bitmap at the top left (a globe with a
// download arrow; a package for the extraction form) and a 17 x 17 notice bitmap beside their last text; the
// language form has a 32 x 32 globe icon twice, once with 256-colour images and once with 16-colour images.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/forms/component.h"

namespace setup {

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

 private:
  void Blend(int x, int y, Color color, double coverage);
  int width_, height_;
  std::vector<Color> pixels_;
};

// A 24-bit Windows bitmap file of the canvas, put on `background` where it is not opaque.
std::vector<std::uint8_t> EncodeBitmap(const Canvas& canvas, Canvas::Color background);
// An icon file with one image of the canvas: 4 bits a pixel with the 16 standard colours, or 8 bits a pixel
// with 256 colours (a 6 x 6 x 6 colour cube and greys); the mask leaves half-transparent pixels out.
std::vector<std::uint8_t> EncodeIcon(const Canvas& canvas, int bitsPerPixel);

// The forms' pictures.
platform::ui::forms::Picture DownloadPicture();          // 24 x 24 bitmap
platform::ui::forms::Picture ExtractPicture();           // 24 x 24 bitmap
platform::ui::forms::Picture NoticePicture();            // 17 x 17 bitmap
platform::ui::forms::Picture LanguageIcon(int colours);  // 32 x 32 icon of 256 or 16 colours

}  // namespace setup
