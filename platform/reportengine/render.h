// Output of a run report: the PDF document (cairo's PDF surface, texts laid out by pango) and a PNG picture of
// one page. Texts are clipped to their boxes, aligned and styled; fields with a link target become link
// annotations; the layout's document name is the PDF title.
#pragma once

#include <filesystem>

#include "platform/reportengine/report.h"

namespace platform::reportengine {

// Writes every page of the run report to `path`. A file that cannot be written, or a drawing that fails,
// raises ComError 0x80040000 (source "ReportEngine"); the file may then be incomplete, and the caller removes it.
void writePdf(const Report& report, const std::filesystem::path& path);

// Writes page `page` (0-based) as a PNG picture at `dpi` dots per inch, white background.
void writePng(const Report& report, size_t page, const std::filesystem::path& path, double dpi = 96);

}  // namespace platform::reportengine
