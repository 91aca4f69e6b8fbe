#include "platform/reportengine/report.h"

#include <algorithm>

#include "platform/com/error.h"

namespace platform::reportengine {

namespace {
constexpr int32_t kEngineError = static_cast<int32_t>(0x80040000);
}

int PageGeometry::bodyHeight() const {
  return static_cast<int>((pageHeight - marginTop - marginBottom) / scale);
}

PageGeometry pageGeometry(const ReportLayout& layout) {
  PageGeometry g;
  g.pageWidth = layout.pageWidth;
  g.pageHeight = layout.pageHeight;
  if (layout.orientation == Orientation::Landscape) std::swap(g.pageWidth, g.pageHeight);
  g.marginLeft = layout.marginLeft;
  g.marginRight = layout.marginRight;
  g.marginTop = layout.marginTop;
  g.marginBottom = layout.marginBottom;
  int printable = g.pageWidth - g.marginLeft - g.marginRight;
  if (layout.printWidth > printable) {
    const int margin = std::max(layout.minimumMargin, (g.pageWidth - layout.printWidth) / 2);
    g.marginLeft = g.marginRight = std::min({margin, g.marginLeft, g.marginRight});
    printable = g.pageWidth - g.marginLeft - g.marginRight;
    if (layout.printWidth > printable) g.scale = static_cast<double>(printable) / layout.printWidth;
  }
  return g;
}

Report::Report(ReportLayout layout) : layout_(std::move(layout)), formats_(layout_.sections.size()) {
  data_.setRecordPattern(layout_.recordPattern);
  geometry_ = pageGeometry(layout_);
}

Control& Report::control(std::string_view name) {
  for (Section& s : layout_.sections)
    if (Control* c = s.find(name)) return *c;
  throw com::ComError(kEngineError, "ReportEngine",
                      "The layout " + layout_.name + " has no control " + std::string(name));
}

Section& Report::section(std::string_view name) {
  if (Section* s = layout_.find(name)) return *s;
  throw com::ComError(kEngineError, "ReportEngine",
                      "The layout " + layout_.name + " has no section " + std::string(name));
}

void Report::onFormat(std::string_view name, std::function<void()> handler) {
  Section& s = section(name);
  formats_[static_cast<size_t>(&s - layout_.sections.data())] = std::move(handler);
}

void Report::raiseError(const std::exception_ptr& error, std::string_view where) {
  com::ComError e = [&] {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      return com::currentError();
    }
  }();
  ErrorEvent event;
  event.number = static_cast<int16_t>(e.number());
  event.scode = e.number();
  event.source = e.source().empty() ? "ReportEngine" : e.source();
  event.description = e.description() + " [" + std::string(where) + "]";
  if (error_) error_(event);  // a failing handler ends the run
  if (!event.cancelDisplay) displayed_.push_back(std::move(event));
}

void Report::format(Section& s) {
  for (Control& c : s.controls) {
    if (c.kind != ControlKind::Field || c.binding.empty()) continue;
    try {
      c.value = data_.fieldValue(c.binding).value_or("");
    } catch (...) {
      c.value.clear();
      raiseError(std::current_exception(), s.name + "." + c.name + " \"" + c.binding + "\"");
    }
    c.text = c.value;
  }
  auto& handler = formats_[static_cast<size_t>(&s - layout_.sections.data())];
  if (handler) {
    try {
      handler();
    } catch (...) {
      raiseError(std::current_exception(), s.name + "_Format");
    }
  }
}

void Report::place(const Section& s) {
  Page& page = pages_.back();
  for (const Control& c : s.controls) {
    if (!c.visible) continue;
    page.items.push_back(c);
    page.items.back().top += cursor_;
  }
  cursor_ += s.height;
}

void Report::startPage() {
  pages_.emplace_back();
  pageOpen_ = true;
  pageHasBody_ = false;
  cursor_ = 0;
  for (Section& s : layout_.sections)
    if (s.kind == SectionKind::PageHeader) {
      format(s);
      if (s.visible) place(s);
    }
}

void Report::endPage() {
  if (!pageOpen_) return;
  for (Section& s : layout_.sections)
    if (s.kind == SectionKind::PageFooter) {
      format(s);
      if (s.visible) {
        cursor_ = geometry_.bodyHeight() - s.height;
        place(s);
      }
    }
  pageOpen_ = false;
}

int Report::footerHeight() const {
  int footer = 0;
  for (const Section& f : layout_.sections)
    if (f.kind == SectionKind::PageFooter && f.visible) footer = f.height;
  return footer;
}

void Report::keepTogether(int height) {
  if (pageHasBody_ && cursor_ + height > geometry_.bodyHeight() - footerHeight()) {
    endPage();
    startPage();
  }
}

void Report::print(Section& s) {
  format(s);
  if (!s.visible) return;
  // A section that does not fit starts a new page (one taller than a page prints alone, clipped).
  keepTogether(s.height);
  place(s);
  pageHasBody_ = true;
}

void Report::run() {
  pages_.clear();
  displayed_.clear();
  pageOpen_ = false;
  try {
    data_.open();
  } catch (...) {
    raiseError(std::current_exception(), layout_.dataSource + " \"" + layout_.recordPattern + "\"");
  }
  if (reportStart_) {
    try {
      reportStart_();
    } catch (...) {
      raiseError(std::current_exception(), "ReportStart");
    }
  }
  std::vector<Section*> headers, footers;
  Section* detail = nullptr;
  for (Section& s : layout_.sections) {
    if (s.kind == SectionKind::GroupHeader) headers.push_back(&s);
    if (s.kind == SectionKind::GroupFooter) footers.insert(footers.begin(), &s);  // outermost first
    if (s.kind == SectionKind::Detail) detail = &s;
  }
  const size_t records = data_.count();
  if (records > 0) data_.moveTo(0);
  startPage();
  std::vector<std::optional<std::string>> previous(headers.size()), keys(headers.size());
  for (size_t r = 0; r < records; ++r) {
    data_.moveTo(r);
    for (size_t i = 0; i < headers.size(); ++i) {
      try {
        keys[i] = data_.fieldValue(headers[i]->groupKey);
      } catch (...) {
        keys[i].reset();
        raiseError(std::current_exception(), headers[i]->name + " \"" + headers[i]->groupKey + "\"");
      }
    }
    size_t level = 0;
    if (r > 0) {
      while (level < headers.size() && keys[level] == previous[level]) ++level;
      if (level < headers.size()) {
        data_.moveTo(r - 1);  // a footer sees its group's last record
        for (size_t i = headers.size(); i-- > level;) print(*footers[i]);
        data_.moveTo(r);
      }
    }
    // The group headers that open here keep with the group's first row: when they and the row do not fit in
    // what is left of the page, they start the next one.
    if (level < headers.size()) {
      int height = detail->visible ? detail->height : 0;
      for (size_t i = level; i < headers.size(); ++i)
        if (headers[i]->visible) height += headers[i]->height;
      keepTogether(height);
    }
    for (size_t i = level; i < headers.size(); ++i) print(*headers[i]);
    print(*detail);
    previous.swap(keys);
  }
  if (records > 0)
    for (size_t i = headers.size(); i-- > 0;) print(*footers[i]);
  endPage();
  if (reportEnd_) {
    try {
      reportEnd_();
    } catch (...) {
      raiseError(std::current_exception(), "ReportEnd");
    }
  }
}

}  // namespace platform::reportengine
