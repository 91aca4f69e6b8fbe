#include "platform/com/error.h"
#include "platform/reportengine/layout.h"
#include "reports/layouts.h"
#include "reports/mod_formatting.h"

namespace reports {

namespace {

bool isPastDueStatus(double id) { return id == 7 || id == 8 || id == 9 || id == 10 || id == 11; }

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

repActionPlanDetail::repActionPlanDetail() : ReportLayout("repActionPlanDetail", true) {
  report().onFormat("ghOrganization", [this] { ghOrganization_Format(); });
  report().onFormat("Detail", [this] { Detail_Format(); });
  report().onFormat("gfOrganization", [this] { gfOrganization_Format(); });
}

void repActionPlanDetail::ghOrganization_Format() {
  handler("ghOrganization_Format", [&](int& label) {
    // The UPC goes into the query as a quoted literal, never as query text.
    const std::string query = "//Organization[UPC=" + platform::xml::xpathLiteral(field("@UPC").value_or("")) + "]";
    label = 102;
    organization_ = platform::xml::Node();
    organization_ = document().selectSingleNode(query);
  });
}

void repActionPlanDetail::Detail_Format() {
  namespace re = platform::reportengine;
  handler("Detail_Format", [&](int& label) {
    re::Control& date = control("txtCompletionDate");
    date.text = modFormatting::DateRuleB(date.text);
    label = 102;
    date.style.foreColor = re::kBlack;
    label = 104;
    if (!trim(date.text).empty() && Today("YYYYMMDD") > date.text) date.style.foreColor = re::kRed;
    label = 106;
    control("txtATRRSStatus").style.foreColor = isPastDueStatus(NumberOf(field("@ATRRSStatusID"))) ? re::kRed
                                                                                                  : re::kBlack;
    label = 108;
    control("txtSoldierName").hyperlink = linkBase() + field("@SoldierID").value_or("");
    label = 110;
    control("txtReasonMOS").text = NumberOf(field("@ReasonMOS")) == 1 ? "X" : "";
    label = 112;
    control("txtReasonSecurity").text = NumberOf(field("@ReasonSecurityClearance")) == 1 ? "X" : "";
    label = 114;
    control("txtReasonASI").text = NumberOf(field("@ReasonASI")) == 1 ? "X" : "";
  });
}

void repActionPlanDetail::gfOrganization_Format() {
  handler("gfOrganization_Format", [&](int& label) {
    const std::string today = Today("YYYY-MM-DDT00:00:00");
    label = 102;
    if (!organization_) throw platform::com::ComError(platform::com::vb::kObjectNotSet);
    const size_t all = organization_.selectNodes("TrainingPlans/z:row").length();
    control("txtTotalActionPlans").text = std::to_string(all);
    label = 104;
    const size_t withDate = organization_.selectNodes("TrainingPlans/z:row[@CompletionDate]").length();
    control("txtTotalIncomplete").text = std::to_string(all - withDate);
    label = 106;
    control("txtTotalPastDue").text =
        std::to_string(organization_.selectNodes("TrainingPlans/z:row[@CompletionDate < '" + today + "']").length());
    label = 108;
    control("txtTotalComplete").text = std::to_string(withDate);
  });
}

}  // namespace reports
