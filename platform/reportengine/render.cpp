#include "platform/reportengine/render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/com/error.h"

namespace platform::reportengine {

namespace {

constexpr int32_t kEngineError = static_cast<int32_t>(0x80040000);
constexpr double kTwipsPerPoint = 20;

[[noreturn]] void fail(const std::string& what) { throw com::ComError(kEngineError, "ReportEngine", what); }

void setColour(cairo_t* cr, int32_t ole) {
  cairo_set_source_rgb(cr, (ole & 0xFF) / 255.0, ((ole >> 8) & 0xFF) / 255.0, ((ole >> 16) & 0xFF) / 255.0);
}

// Chart colours, one per point in turn.
constexpr int32_t kPalette[] = {0x00B46E2E, 0x002E7FE6, 0x004CA84C, 0x00305ACC, 0x009C4E8E,
                                0x00A0A020, 0x006060D0, 0x00808080};

// Draws texts with one pango layout, keeping its font until a style asks for another.
class TextPainter {
 public:
  explicit TextPainter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  }
  ~TextPainter() {
    g_object_unref(layout_);
    for (auto& [key, desc] : fonts_) pango_font_description_free(desc);
  }
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // After the page's transformation changed.
  void update() { pango_cairo_update_layout(cr_, layout_); }

  // The text inside the box (x, y, w, h), clipped to it; a link target makes the drawn text a link.
  void draw(const std::string& text, const Style& style, double x, double y, double w, double h,
            const std::string& link = {}) {
    if (text.empty()) return;
    useFont(style);
    // Laid out on one line first: a text that fits is placed by its alignment; one that does not wraps at
    // words when the box holds two lines, and otherwise runs on from the left edge, clipped.
    pango_layout_set_width(layout_, -1);
    pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    PangoRectangle extent;
    pango_layout_get_extents(layout_, nullptr, &extent);
    const double width = static_cast<double>(extent.width) / PANGO_SCALE;
    const double line = static_cast<double>(extent.height) / PANGO_SCALE;
    double left = x;
    if (width <= w) {
      if (style.alignment == Alignment::Center) left += (w - width) / 2;
      else if (style.alignment == Alignment::Right) left += w - width;
    } else if (h >= 2 * line) {
      pango_layout_set_width(layout_, static_cast<int>(w * PANGO_SCALE));
      pango_layout_set_alignment(layout_, style.alignment == Alignment::Center  ? PANGO_ALIGN_CENTER
                                          : style.alignment == Alignment::Right ? PANGO_ALIGN_RIGHT
                                                                                : PANGO_ALIGN_LEFT);
    }
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    setColour(cr_, style.foreColor);
    cairo_move_to(cr_, left, y);
    if (!link.empty()) cairo_tag_begin(cr_, CAIRO_TAG_LINK, linkAttributes(link).c_str());
    pango_cairo_show_layout(cr_, layout_);
    if (!link.empty()) cairo_tag_end(cr_, CAIRO_TAG_LINK);
    cairo_restore(cr_);
  }

 private:
  static std::string linkAttributes(const std::string& uri) {
    std::string out = "uri='";
    for (char c : uri) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }

  void useFont(const Style& s) {
    auto key = std::make_tuple(s.font, s.size, s.bold, s.italic);
    if (current_ == key && currentSet_) return;
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
      PangoFontDescription* d = pango_font_description_new();
      pango_font_description_set_family(d, s.font.c_str());
      pango_font_description_set_weight(d, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
      pango_font_description_set_style(d, s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
      pango_font_description_set_absolute_size(d, s.size * kTwipsPerPoint * PANGO_SCALE);
      it = fonts_.emplace(key, d).first;
    }
    pango_layout_set_font_description(layout_, it->second);
    current_ = key;
    currentSet_ = true;
  }

  cairo_t* cr_;
  PangoLayout* layout_;
  std::map<std::tuple<std::string, double, bool, bool>, PangoFontDescription*> fonts_;
  std::tuple<std::string, double, bool, bool> current_;
  bool currentSet_ = false;
};

void drawChart(cairo_t* cr, TextPainter& text, const Control& c) {
  const ChartData& d = c.chart;
  const double x = c.left, y = c.top, w = c.width, h = c.height;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_set_line_width(cr, 15);
  setColour(cr, 0x00808080);
  cairo_rectangle(cr, x + 7, y + 7, w - 15, h - 15);
  cairo_stroke(cr);
  Style title = c.style;
  title.bold = true;
  title.size = 12;
  title.alignment = Alignment::Center;
  text.draw(d.title(2), title, x + 60, y + 90, w - 120, 330);
  const double top = y + 480, bottom = y + h - 90;
  const int n = d.series() > 0 ? d.points() : 0;
  Style label = c.style;
  label.size = std::min(c.style.size, 10.0);
  label.bold = false;
  if (c.chartKind == ChartKind::Pie) {
    // Pie on the left, legend on the right.
    const double legendWidth = std::min(w * 0.45, 2700.0);
    const double radius = std::max(0.0, std::min(w - legendWidth - 240, bottom - top) / 2 - 60);
    const double cx = x + 120 + radius, cy = (top + bottom) / 2;
    double total = 0;
    for (int i = 0; i < n; ++i) total += std::max(0.0, d.value(0, i));
    double angle = -M_PI / 2;
    for (int i = 0; i < n && total > 0; ++i) {
      const double sweep = 2 * M_PI * std::max(0.0, d.value(0, i)) / total;
      if (sweep <= 0) continue;
      cairo_move_to(cr, cx, cy);
      cairo_arc(cr, cx, cy, radius, angle, angle + sweep);
      cairo_close_path(cr);
      setColour(cr, kPalette[i % std::size(kPalette)]);
      cairo_fill(cr);
      angle += sweep;
    }
    setColour(cr, 0);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_stroke(cr);
    const double lx = x + w - legendWidth - 60;
    for (int i = 0; i < n; ++i) {
      const double ly = cy - n * 150 + i * 300;
      setColour(cr, kPalette[i % std::size(kPalette)]);
      cairo_rectangle(cr, lx, ly + 40, 160, 160);
      cairo_fill(cr);
      text.draw(d.legend(i), label, lx + 240, ly, legendWidth - 240, 280);
    }
  } else {
    // Horizontal bars: label on the left, bar scaled to the largest value.
    const double labelWidth = w * 0.35;
    const double row = n > 0 ? std::min(330.0, (bottom - top) / n) : 0;
    double most = 0;
    for (int i = 0; i < n; ++i) most = std::max(most, d.value(0, i));
    const double barLeft = x + 120 + labelWidth, barWidth = x + w - 180 - barLeft;
    Style right = label;
    right.alignment = Alignment::Right;
    for (int i = 0; i < n; ++i) {
      const double ry = top + i * row;
      text.draw(d.legend(i), right, x + 120, ry, labelWidth - 120, std::max(row, 1.0));
      const double len = most > 0 ? barWidth * std::max(0.0, d.value(0, i)) / most : 0;
      setColour(cr, kPalette[i % std::size(kPalette)]);
      cairo_rectangle(cr, barLeft, ry + row * 0.15, len, row * 0.7);
      cairo_fill(cr);
    }
    setColour(cr, 0);
    cairo_move_to(cr, barLeft, top);
    cairo_line_to(cr, barLeft, top + n * row);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void drawPage(cairo_t* cr, TextPainter& text, const Report& report, const Page& page) {
  const PageGeometry& g = report.geometry();
  cairo_save(cr);
  // User space: report twips from the top left corner of the printable area.
  cairo_translate(cr, g.marginLeft / kTwipsPerPoint, g.marginTop / kTwipsPerPoint);
  cairo_scale(cr, g.scale / kTwipsPerPoint, g.scale / kTwipsPerPoint);
  text.update();
  for (const Control& c : page.items) {
    switch (c.kind) {
      case ControlKind::Label:
      case ControlKind::Field:
        if (c.style.backColor) {
          setColour(cr, *c.style.backColor);
          cairo_rectangle(cr, c.left, c.top, c.width, c.height);
          cairo_fill(cr);
        }
        text.draw(c.text, c.style, c.left, c.top, c.width, c.height, c.hyperlink);
        break;
      case ControlKind::Rectangle:
        if (c.fillColor) {
          setColour(cr, *c.fillColor);
          cairo_rectangle(cr, c.left, c.top, c.width, c.height);
          cairo_fill(cr);
        }
        if (c.lineWeight > 0) {
          setColour(cr, c.style.foreColor);
          cairo_set_line_width(cr, c.lineWeight * kTwipsPerPoint);
          cairo_rectangle(cr, c.left, c.top, c.width, c.height);
          cairo_stroke(cr);
        }
        break;
      case ControlKind::Line:
        setColour(cr, c.style.foreColor);
        cairo_set_line_width(cr, c.lineWeight * kTwipsPerPoint);
        cairo_move_to(cr, c.left, c.top);
        cairo_line_to(cr, c.left + c.width, c.top + c.height);
        cairo_stroke(cr);
        break;
      case ControlKind::Chart:
        drawChart(cr, text, c);
        break;
    }
  }
  cairo_restore(cr);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) fail(what + ": " + cairo_status_to_string(status));
}

}  // namespace

void writePdf(const Report& report, const std::filesystem::path& path) {
  const PageGeometry& g = report.geometry();
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_pdf_surface_create(
      path.c_str(), g.pageWidth / kTwipsPerPoint, g.pageHeight / kTwipsPerPoint));
  check(cairo_surface_status(surface.get()), "Cannot write the PDF file " + path.string());
  if (!report.layout().documentName.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, report.layout().documentName.c_str());
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    TextPainter text(cr.get());
    for (const Page& page : report.pages()) {
      drawPage(cr.get(), text, report, page);
      cairo_show_page(cr.get());
      check(cairo_status(cr.get()), "Drawing the report failed");
    }
  }
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "Cannot write the PDF file " + path.string());
}

void writePng(const Report& report, size_t page, const std::filesystem::path& path, double dpi) {
  if (page >= report.pages().size()) fail("The report has no page " + std::to_string(page + 1));
  const PageGeometry& g = report.geometry();
  const double pixelsPerPoint = dpi / 72;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(g.pageWidth / kTwipsPerPoint * pixelsPerPoint)),
      static_cast<int>(std::lround(g.pageHeight / kTwipsPerPoint * pixelsPerPoint))));
  check(cairo_surface_status(surface.get()), "Cannot make the page picture");
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), pixelsPerPoint, pixelsPerPoint);
    TextPainter text(cr.get());
    drawPage(cr.get(), text, report, report.pages()[page]);
    check(cairo_status(cr.get()), "Drawing the report failed");
  }
  check(cairo_surface_write_to_png(surface.get(), path.c_str()), "Cannot write the PNG file " + path.string());
}

}  // namespace platform::reportengine
