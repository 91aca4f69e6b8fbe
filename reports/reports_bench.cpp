// A 10,000-row NCOES report (SetXML, run, PDF) against the same texts laid out with bare pango and cairo into a
// PDF surface at the same places. The counter vs_bare_pango_cairo is the ratio of the best times (goal: 2).
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "platform/reportengine/render.h"
#include "reports/layouts.h"

namespace {

namespace fs = std::filesystem;
namespace re = platform::reportengine;

constexpr int kRows = 10000;

std::string ncoesInput() {
  std::string xml =
      "<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data>";
  for (int i = 0; i < kRows; ++i) {
    const int unit = i / 60, soldier = i / 3;
    xml += "<z:row UPC=\"W" + std::to_string(10000 + unit) + "\" UnitName=\"Unit " + std::to_string(unit) +
           "\" PayGrade=\"E5\" Rank=\"SGT\" Name=\"Soldier " + std::to_string(soldier) + ", First\" SSN=\"9" +
           std::to_string(10000000 + soldier) +
           "\" NCOEducationLevel=\"PLDC\" NCOEducationEnrolled=\"BNCOC CLASS 07-01\" Source=\"ATRRSReservations\" "
           "Category=\"A\" Course=\"600-BNCOC-" + std::to_string(i % 7) +
           "\" ReportDate=\"2006-05-12T13:45:00\" GraduationDate=\"2006-06-30T00:00:00\" "
           "ImportDate=\"2006-07-01T08:00:00\"/>";
  }
  return xml + "</rs:data><URL>http://x/S?id=</URL></xml>";
}

fs::path output(const char* name) { return fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".pdf"); }

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference: every text our report printed, drawn with one pango layout per font at its place.
double bare(const re::Report& report) {
  const auto start = std::chrono::steady_clock::now();
  const re::PageGeometry& g = report.geometry();
  cairo_surface_t* surface = cairo_pdf_surface_create(output("bare").c_str(), g.pageWidth / 20.0, g.pageHeight / 20.0);
  cairo_t* cr = cairo_create(surface);
  std::map<std::pair<double, bool>, PangoLayout*> layouts;
  for (const re::Page& page : report.pages()) {
    cairo_save(cr);
    cairo_translate(cr, g.marginLeft / 20.0, g.marginTop / 20.0);
    cairo_scale(cr, g.scale / 20, g.scale / 20);
    for (auto& [key, layout] : layouts) pango_cairo_update_layout(cr, layout);
    for (const re::Control& c : page.items) {
      if (c.text.empty()) continue;
      PangoLayout*& layout = layouts[{c.style.size, c.style.bold}];
      if (!layout) {
        layout = pango_cairo_create_layout(cr);
        PangoFontDescription* d = pango_font_description_from_string(c.style.bold ? "Arial Bold" : "Arial");
        pango_font_description_set_absolute_size(d, c.style.size * 20 * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
      }
      pango_layout_set_width(layout, c.width * PANGO_SCALE);
      pango_layout_set_text(layout, c.text.data(), static_cast<int>(c.text.size()));
      cairo_move_to(cr, c.left, c.top);
      pango_cairo_show_layout(cr, layout);
    }
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  for (auto& [key, layout] : layouts) g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return seconds(start);
}

void BM_NCOESReportToPdf(benchmark::State& state) {
  const std::string xml = ncoesInput();
  double best = 1e9, reference = 1e9;
  size_t pages = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    reports::repNCOES layout;
    layout.SetXML(xml);
    layout.Run();
    re::writePdf(layout.report(), output("ncoes"));
    best = std::min(best, seconds(start));
    pages = layout.report().pages().size();
    state.PauseTiming();
    reference = std::min(reference, bare(layout.report()));
    state.ResumeTiming();
  }
  fs::remove(output("ncoes"));
  fs::remove(output("bare"));
  state.counters["rows"] = kRows;
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["ours_ms"] = best * 1000;
  state.counters["bare_ms"] = reference * 1000;
  state.counters["vs_bare_pango_cairo"] = best / reference;
}
BENCHMARK(BM_NCOESReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace


