#include "platform/ui/drawing.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 3 x 2 canvas: red at the top left, blue at the bottom right, half-covered green at the top right, the rest
// transparent.
Canvas Sample() {
  Canvas c(3, 2);
  c.FillRect({255, 0, 0}, 0, 0, 1, 1);
  c.FillRect({0, 0, 255}, 2, 1, 3, 2);
  c.FillRect({0, 255, 0}, 2, 0, 2.5, 1);
  return c;
}

TEST(Drawing, BitmapRowsAreBottomUpPaddedAndPutOnTheBackground) {
  const std::vector<std::uint8_t> bmp = EncodeBitmap(Sample(), {255, 255, 255});
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);  // 3 pixels of 3 bytes, padded to 12 bytes a row
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u);
  auto pixel = [&](int x, int row) {  // row 0 is the bottom row of the picture
    const std::size_t at = 54 + row * 12 + x * 3;
    return std::vector<int>{bmp[at + 2], bmp[at + 1], bmp[at]};  // stored B, G, R
  };
  EXPECT_EQ(pixel(2, 0), (std::vector<int>{0, 0, 255}));    // bottom right: blue
  EXPECT_EQ(pixel(0, 1), (std::vector<int>{255, 0, 0}));    // top left: red
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{255, 255, 255}));  // transparent: the background
  const std::vector<int> half = pixel(2, 1);  // half green over white
  EXPECT_NEAR(half[0], 128, 1);
  EXPECT_EQ(half[1], 255);
  EXPECT_NEAR(half[2], 128, 1);
  EXPECT_EQ(bmp[54 + 9], 0);  // padding
}

TEST(Drawing, IconsIndexTheirPaletteAndMaskTheTransparentPixels) {
  for (int bits : {4, 8}) {
    SCOPED_TRACE(bits);
    const std::vector<std::uint8_t> ico = EncodeIcon(Sample(), bits);
    const std::size_t colours = bits == 4 ? 16 : 256;
    EXPECT_EQ(ico[6 + 2], bits == 4 ? 16 : 0);  // the directory's colour count
    EXPECT_EQ(U32(ico, 6 + 8), ico.size() - 22);
    EXPECT_EQ(U32(ico, 22 + 8), 4u);  // the height counts the image and its mask
    const std::size_t palette = 22 + 40, pixels = palette + 4 * colours;
    auto colour = [&](std::size_t index) {
      return std::vector<int>{ico[palette + 4 * index + 2], ico[palette + 4 * index + 1], ico[palette + 4 * index]};
    };
    auto index = [&](int x, int row) -> std::size_t {  // rows of 4 bytes, bottom-up
      const std::uint8_t b = ico[pixels + row * 4 + (bits == 4 ? x / 2 : x)];
      return bits == 8 ? b : (x % 2 ? b & 15 : b >> 4);
    };
    EXPECT_EQ(colour(index(0, 1)), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(colour(index(2, 0)), (std::vector<int>{0, 0, 255}));
    const std::size_t mask = pixels + 2 * 4;
    EXPECT_EQ(ico[mask] & 0xE0, 0xC0);      // bottom row: two transparent pixels, then blue
    EXPECT_EQ(ico[mask + 4] & 0xE0, 0x40);  // top row: red, transparent, half green (kept)
  }
}

TEST(Drawing, AlphaBitmapsKeepEachPixelsAlphaBottomUp) {
  const std::vector<std::uint8_t> bmp = EncodeAlphaBitmap(Sample());
  ASSERT_EQ(bmp.size(), 14u + 108 + 3 * 2 * 4);
  EXPECT_EQ(U32(bmp, 10), 122u);
  EXPECT_EQ(U32(bmp, 14), 108u);          // version 4 header
  EXPECT_EQ(U32(bmp, 14 + 16), 3u);       // channel masks follow
  EXPECT_EQ(U32(bmp, 14 + 52), 0xFF000000u);  // the alpha mask
  auto pixel = [&](int x, int row) {  // row 0 is the bottom row; stored B, G, R, A
    const std::size_t at = 122 + (row * 3 + x) * 4;
    return std::vector<int>{bmp[at + 2], bmp[at + 1], bmp[at], bmp[at + 3]};
  };
  EXPECT_EQ(pixel(0, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(1, 1)[3], 0);  // transparent stays transparent
  EXPECT_NEAR(pixel(2, 1)[3], 128, 1);  // half covered
}

TEST(Drawing, LinesCoverTheirWidthAlongTheStroke) {
  Canvas c(8, 8);
  c.FillLine({0, 0, 0}, 1, 1, 7, 7, 1.5);
  EXPECT_EQ(c.at(4, 4).a, 255);  // on the diagonal
  EXPECT_EQ(c.at(6, 1).a, 0);    // far from it
}

}  // namespace
}  // namespace platform::ui
