#include "reports/layouts.h"
#include "reports/mod_formatting.h"

namespace reports {

repATRRSDetail::repATRRSDetail() : ReportLayout("repATRRSDetail", true) {
  report().onFormat("Detail", [this] { Detail_Format(); });
}

void repATRRSDetail::Detail_Format() {
  handler("Detail_Format", [&](int& label) {
    control("txtDateImported").text = modFormatting::DateRuleB(field("@DateImported").value_or(""));
    label = 102;
    const std::string graduation = field("@GraduationDate").value_or("");
    if (!graduation.empty()) control("txtGraduationDate").text = modFormatting::DateRuleB(graduation);
    label = 104;
    const std::string reported = field("@ReportDate").value_or("");
    if (!reported.empty()) control("txtReportDate").text = modFormatting::DateRuleB(reported);
    label = 106;
    const std::string soldier = field("@SoldierID").value_or("");
    control("txtSoldierName").hyperlink = soldier.empty() ? std::string() : linkBase() + soldier;
  });
}

}  // namespace reports
