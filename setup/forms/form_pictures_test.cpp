#include "setup/forms/form_pictures.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(FormPictures, TheFormsPicturesHaveTheirSizes) {
  const struct {
    platform::ui::forms::Picture picture;
    const char* graphic;
    std::uint32_t size;
  } cases[] = {{DownloadPicture(), "TBitmap", 24}, {ExtractPicture(), "TBitmap", 24}, {NoticePicture(), "TBitmap", 17},
               {LanguageIcon(256), "TIcon", 32},  {LanguageIcon(16), "TIcon", 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.picture.graphic_class, c.graphic);
    const std::size_t header = c.picture.graphic_class == "TIcon" ? 22 : 14;
    EXPECT_EQ(U32(c.picture.data, header + 4), c.size);
  }
  EXPECT_NE(LanguageIcon(256).data, LanguageIcon(16).data);
}

}  // namespace
}  // namespace setup
