// A report run: a layout, its XML data source and the events of the code behind it. run() walks the records,
// formats and places the sections page by page (the page model), and the page model is then written as PDF or
// as a PNG picture of one page (render.h).
//
//   Report report(loadLayout(kLayoutXml));
//   report.dataSource().setText(xml);
//   report.onFormat("Detail", [&] { report.control("txtName").text += "!"; });
//   report.onError([&](ErrorEvent& e) { log(e); e.cancelDisplay = true; });
//   report.run();
//   writePdf(report, "out.pdf");
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reportengine/layout.h"
#include "platform/reportengine/xml_data_source.h"

namespace platform::reportengine {

// The arguments of the Error event. The handler reads `description` and sets `cancelDisplay` when it has dealt
// with the error; errors it leaves displayed are kept in Report::displayedErrors().
struct ErrorEvent {
  int16_t number = 0;
  std::string description;
  int32_t scode = 0;
  std::string source;
  std::string helpFile;
  int32_t helpContext = 0;
  bool cancelDisplay = false;
};

// Where the printable area lies on the page and how the report's twips map onto it.
struct PageGeometry {
  int pageWidth = 12240, pageHeight = 15840;  // after orientation
  int marginLeft = 1440, marginTop = 1440, marginRight = 1440, marginBottom = 1440;
  double scale = 1;  // report twips to page twips
  int bodyHeight() const;  // printable height in report twips
};

// One printed page: controls as they were when their section printed, placed in report twips from the top
// left corner of the printable area.
struct Page {
  std::vector<Control> items;
};

class Report {
 public:
  explicit Report(ReportLayout layout);

  ReportLayout& layout() { return layout_; }
  const ReportLayout& layout() const { return layout_; }
  XmlDataSource& dataSource() { return data_; }
  // A control of any section by name; raises 0x80040000 for a name the layout does not have.
  Control& control(std::string_view name);
  Section& section(std::string_view name);

  void onReportStart(std::function<void()> handler) { reportStart_ = std::move(handler); }
  void onReportEnd(std::function<void()> handler) { reportEnd_ = std::move(handler); }
  void onFormat(std::string_view section, std::function<void()> handler);
  void onError(std::function<void(ErrorEvent&)> handler) { error_ = std::move(handler); }

  // Runs the report: report start; per record, closes the groups whose key changed (innermost footer first,
  // formatted on the group's last record), opens the new groups (outermost header first) and prints the
  // detail; closes every group after the last record; report end. Bound fields are filled from the current
  // record before each Format event. A fault of the engine (data that does not load, an expression that does
  // not parse, a handler that raises) goes to the Error event and the run goes on; only a failing Error
  // handler ends the run, with its error.
  void run();

  const PageGeometry& geometry() const { return geometry_; }
  const std::vector<Page>& pages() const { return pages_; }
  const std::vector<ErrorEvent>& displayedErrors() const { return displayed_; }

 private:
  void raiseError(const std::exception_ptr& error, std::string_view where);
  void format(Section& s);
  int footerHeight() const;
  // Starts a new page unless `height` fits below the cursor (or the page has no body yet).
  void keepTogether(int height);
  void print(Section& s);
  void startPage();
  void endPage();
  void place(const Section& s);

  ReportLayout layout_;
  XmlDataSource data_;
  std::function<void()> reportStart_, reportEnd_;
  std::vector<std::function<void()>> formats_;  // per section
  std::function<void(ErrorEvent&)> error_;
  PageGeometry geometry_;
  std::vector<Page> pages_;
  std::vector<ErrorEvent> displayed_;
  int cursor_ = 0;          // next free position on the page, report twips
  bool pageHasBody_ = false;
  bool pageOpen_ = false;
};

// The page geometry of a layout: the orientation swaps the page; a print width wider than the printable width
// first narrows the side margins (evenly, down to the layout's minimum), then scales the report to fit.
PageGeometry pageGeometry(const ReportLayout& layout);

}  // namespace platform::reportengine
