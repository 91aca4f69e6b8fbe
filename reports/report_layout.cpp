#include "reports/report_layout.h"

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/variant.h"
#include "platform/reportengine/layout.h"
#include "platform/text/date_format.h"
#include "reports/mod_file.h"
#include "reports/stored_layouts.h"

namespace reports {

using platform::com::ComError;

ReportLayout::ReportLayout(std::string className, bool keepsLinkBase)
    : className_(std::move(className)),
      keepsLinkBase_(keepsLinkBase),
      report_(platform::reportengine::loadLayout(StoredLayout(className_))) {
  report_.onError([this](platform::reportengine::ErrorEvent& e) { ActiveReport_Error(e); });
}

void ReportLayout::SetLogFile(const std::string& sFileName) {
  int label = 100;
  platform::com::withErrorSource(className_ + ".SetLogFile", platform::com::kBlankSeparator, label,
                                 [&] { logFile_ = sFileName; });
}

void ReportLayout::SetXML(const std::string& sXMLIn) {
  int label = 100;
  platform::com::withErrorSource(className_ + ".SetXML", platform::com::kBlankSeparator, label, [&] {
    report_.dataSource().setText(sXMLIn);
    label = 102;
    try {
      document_ = dataobjects::modXML::CreateXMLDoc(sXMLIn);
    } catch (ComError& e) {
      // The parser's error names the layout whose input did not parse, in front of the parser's own source.
      e.setSource("*" + className_ + ".SetXML - " + e.source() + " " + std::to_string(label));
      throw;
    }
    if (keepsLinkBase_) {
      label = 104;
      linkBase_ = dataobjects::modXML::GetNodeValue(document_.firstChild(), "URL");
    }
  });
}

void ReportLayout::Run() { report_.run(); }

void ReportLayout::logError(const ComError& e) {
  modFile::LogError(logFile_, e.number(), e.source(), e.description());
}

void ReportLayout::ActiveReport_Error(platform::reportengine::ErrorEvent& event) {
  int label = 100;
  const std::string procedure = className_ + ".ActiveReport_Error";
  try {
    event.cancelDisplay = true;
    label = 102;
    modFile::LogError(logFile_, event.number, "*" + procedure + " - " + event.source, event.description);
  } catch (...) {
    ComError e = platform::com::currentError();
    platform::com::chainSource(e, procedure, platform::com::kBlankSeparator, std::to_string(label));
    throw e;
  }
}

double NumberOf(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 0;
  return platform::com::CDbl(platform::com::Variant(*value));
}

std::string Today(std::string_view pattern) {
  return platform::text::FormatDateTime(platform::text::NowDateTime(), pattern);
}

}  // namespace reports
