#include "reports/layouts.h"
#include "reports/mod_formatting.h"

namespace reports {

repMOS::repMOS() : ReportLayout("repMOS", true) {
  report().onFormat("Detail", [this] { Detail_Format(); });
}

void repMOS::Detail_Format() {
  handler("Detail_Format", [&](int& label) {
    for (const char* name : {"txtReasonASI", "txtReasonMOS", "txtReasonSecurity"}) {
      auto& reason = control(name);
      reason.text = reason.value == "1" ? "X" : "";
      label += 2;
    }
    label = 108;
    auto& rank = control("txtDOR");
    rank.text = modFormatting::DateRuleB(rank.value);
    label = 110;
    auto& plan = control("txtPlanCompletionDate");
    plan.text = modFormatting::DateRuleB(plan.value);
  });
}

}  // namespace reports
