#include "platform/reportengine/render.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/com/error.h"
#include "platform/reportengine/testing/pdf_tools.h"

namespace platform::reportengine {
namespace {

namespace fs = std::filesystem;
using namespace platform::reportengine::testing;


fs::path tempDir() {
  const char* base = std::getenv("QEL_TEST_TMP");
  fs::path dir = fs::path(base ? base : "/tmp") / ("reportengine-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

constexpr const char* kLayout = R"(<report name="repPaint" documentName="Paint Test" printWidth="9360">
  <dataSource name="xmlData" recordPattern="//r"/>
  <section name="Detail" kind="detail" height="720">
    <rectangle name="band" left="0" top="0" width="4320" height="360" fill="#C0C0C0"/>
    <field name="txtName" binding="@name" left="60" top="30" width="4200" height="300" bold="true"/>
    <field name="txtCut" binding="@long" left="4500" top="30" width="900" height="300"/>
    <field name="txtRed" binding="@n" left="6000" top="30" width="1440" height="300" size="20" foreColor="#FF0000"/>
    <line name="rule" x1="0" y1="700" x2="9360" y2="700"/>
  </section>
</report>)";

TEST(Render, PdfCarriesTextsLinksAndTitleAndPngShowsFillsAndColours) {
  Report r(loadLayout(kLayout));
  r.dataSource().setText(R"(<x><r name="Alpha Soldier" long="Clipped text that runs far beyond its box" n="8888"/></x>)");
  r.onFormat("Detail", [&] { r.control("txtName").hyperlink = "http://host/soldier?id=42&x='1'"; });
  r.run();
  const fs::path dir = tempDir();
  writePdf(r, dir / "paint.pdf");
  writePng(r, 0, dir / "paint.png", 72);

  const std::string info = PdfInfo(dir / "paint.pdf");
  EXPECT_NE(info.find("Title:           Paint Test"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  const std::string text = PdfText(dir / "paint.pdf");
  EXPECT_NE(text.find("Alpha Soldier"), std::string::npos) << text;
  EXPECT_NE(text.find("8888"), std::string::npos) << text;
  const std::string urls = PdfInfo(dir / "paint.pdf", "-url");
  EXPECT_NE(urls.find("http://host/soldier?id=42&x='1'"), std::string::npos) << urls;

  cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "paint.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  auto pixel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF; };
  // At 72 dpi one point is one pixel; the printable area starts at the 1-inch margin (72, 72).
  EXPECT_EQ(pixel(72 + 200, 72 + 2), 0xC0C0C0u);  // the band, right of the name
  EXPECT_EQ(pixel(72 + 240, 72 + 25), 0xFFFFFFu);  // below the band
  int red = 0;
  for (int y = 72; y < 72 + 15; ++y)
    for (int x = 72 + 300; x < 72 + 370; ++x) {
      uint32_t p = pixel(x, y);
      if ((p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) ++red;
    }
  EXPECT_GT(red, 20);
  // The long text runs on one line to the right edge of its box (4500 + 900 twips = 270 points) and is cut
  // there: nothing is drawn between its box and the red field.
  int inked = 0;
  for (int y = 72; y < 72 + 15; ++y) {
    if (pixel(72 + 266, y) != 0xFFFFFFu || pixel(72 + 268, y) != 0xFFFFFFu) ++inked;
    for (int x = 72 + 271; x < 72 + 299; ++x) EXPECT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
  }
  EXPECT_GT(inked, 0);
  cairo_surface_destroy(png);
}

TEST(Render, AFileThatCannotBeWrittenRaises) {
  Report r(loadLayout(kLayout));
  r.run();
  EXPECT_THROW(writePdf(r, "/nonexistent-folder/x.pdf"), com::ComError);
  EXPECT_THROW(writePng(r, 3, tempDir() / "x.png"), com::ComError);
}

}  // namespace
}  // namespace platform::reportengine
