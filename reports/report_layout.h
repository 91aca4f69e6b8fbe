// What the five report layouts share: the stored layout run in the report engine, the log file, the parsed
// report document and the link base, SetLogFile and SetXML, the Error event handler and the frame of the
// Format and report start and end handlers (an error is logged with the handler's prefix and cleared).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/error.h"
#include "platform/reportengine/report.h"
#include "platform/xml/dom.h"

namespace reports {

class ReportLayout {
 public:
  virtual ~ReportLayout() = default;
  ReportLayout(const ReportLayout&) = delete;
  ReportLayout& operator=(const ReportLayout&) = delete;

  // Keeps the log file's path; nothing is opened.
  void SetLogFile(const std::string& sFileName);
  // Hands the text to the data source, keeps a parsed copy and (all layouts but repNonMOSQ) the link base: the
  // text of the URL child of the document's first child node. Text that is not well-formed raises the
  // parser's error with modXML's description.
  void SetXML(const std::string& sXMLIn);
  // Runs the report (the engine raises the layout's events); the pages are then ready for export.
  void Run();

  platform::reportengine::Report& report() { return report_; }
  const std::string& className() const { return className_; }
  const std::string& logFile() const { return logFile_; }
  const std::string& linkBase() const { return linkBase_; }
  const platform::xml::Document& document() const { return document_; }

 protected:
  ReportLayout(std::string className, bool keepsLinkBase);

  platform::reportengine::Control& control(std::string_view name) { return report_.control(name); }
  // The current record's value of a field expression (nullopt: the empty value).
  std::optional<std::string> field(std::string_view expression) { return report_.dataSource().fieldValue(expression); }

  // The frame of an event handler: body(label) runs; an error leaving it gets the source
  // "*<layout>.<handler> - <old source> <label>" (unless it begins with "*"), goes to the log and is cleared.
  template <class Body>
  void handler(std::string_view name, Body&& body) {
    int label = 100;
    try {
      body(label);
    } catch (...) {
      platform::com::ComError e = platform::com::currentError();
      platform::com::chainSource(e, className_ + "." + std::string(name), platform::com::kBlankSeparator,
                                 std::to_string(label));
      logError(e);
    }
  }

 private:
  void ActiveReport_Error(platform::reportengine::ErrorEvent& event);
  void logError(const platform::com::ComError& e);

  std::string className_;
  bool keepsLinkBase_;
  platform::reportengine::Report report_;
  std::string logFile_;
  platform::xml::Document document_;
  std::string linkBase_;
};

// "1", "7.0" and the like compared as numbers: the empty value and empty text count as 0; text that is not a
// number raises 13 (Type mismatch).
double NumberOf(const std::optional<std::string>& value);

// Today, formatted with a date pattern.
std::string Today(std::string_view pattern);

}  // namespace reports
