#include "reports/layouts.h"
#include "reports/mod_formatting.h"

namespace reports {

repNCOES::repNCOES() : ReportLayout("repNCOES", true) {
  report().onReportStart([this] { handler("ActiveReport_ReportStart", [](int&) {}); });
  report().onReportEnd([this] { handler("ActiveReport_ReportEnd", [](int&) {}); });
  report().onFormat("Detail", [this] { Detail_Format(); });
}

void repNCOES::Detail_Format() {
  handler("Detail_Format", [&](int& label) {
    const std::string ssn = control("txtSSN").text;
    label = 102;
    std::string& source = control("txtSource").text;
    if (!source.empty()) source = source.size() > 5 ? source.substr(5) : std::string();
    label = 104;
    for (const char* name : {"txtGraduationDate", "txtImportDate", "txtReportDate"}) {
      std::string& date = control(name).text;
      if (!date.empty()) date = modFormatting::ConvertXMLDateTime(date, "YYYYMMDD");
      label += 2;
    }
    label = 112;
    if (ssn != previousSSN_) {
      previousSSN_ = ssn;
    } else {
      for (const char* name : {"txtName", "txtNCOEducationEnrolled", "txtNCOEducationLevel", "txtPayGrade", "txtRank"})
        control(name).text.clear();
    }
  });
}

}  // namespace reports
