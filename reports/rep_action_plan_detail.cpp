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

// An element of that name without prefix or namespace, as a name in a query selects it.
bool isPlainElement(const platform::xml::Node& n, std::string_view name) {
  return n.nodeType() == platform::xml::NodeType::Element && n.nodeName() == name && n.namespaceURI().empty();
}

// The node's string value as a query compares it: its text and CDATA below it joined, white space as it is.
std::string stringValue(const platform::xml::Node& n) {
  std::string out;
  for (platform::xml::Node c = n.firstChild(); c; c = c.nextSibling()) {
    if (c.nodeType() == platform::xml::NodeType::Text || c.nodeType() == platform::xml::NodeType::CData)
      out += c.nodeValue().value_or("");
    else if (c.nodeType() == platform::xml::NodeType::Element)
      out += stringValue(c);
  }
  return out;
}

}  // namespace

repActionPlanDetail::repActionPlanDetail() : ReportLayout("repActionPlanDetail", true) {
  report().onFormat("ghOrganization", [this] { ghOrganization_Format(); });
  report().onFormat("Detail", [this] { Detail_Format(); });
  report().onFormat("gfOrganization", [this] { gfOrganization_Format(); });
}

void repActionPlanDetail::ghOrganization_Format() {
  handler("ghOrganization_Format", [&](int& label) {
    // What "//Organization[UPC='<the row's UPC>']" selects first: the first Organization element in document order
    // with a UPC child element whose text is the code. The code is compared, never put into a query.
    const std::string upc = field("@UPC").value_or("");
    label = 102;
    organization_ = platform::xml::Node();
    if (!(indexed_ == document())) {
      organizationsByUpc_.clear();
      for (const platform::xml::Node& org : document().selectNodes("//Organization"))
        for (platform::xml::Node c = org.firstChild(); c; c = c.nextSibling())
          if (isPlainElement(c, "UPC")) organizationsByUpc_.try_emplace(stringValue(c), org);
      indexed_ = document();
    }
    if (auto it = organizationsByUpc_.find(upc); it != organizationsByUpc_.end()) organization_ = it->second;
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
