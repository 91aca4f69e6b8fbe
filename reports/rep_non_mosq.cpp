#include "dataobjects/shared/mod_xml.h"
#include "platform/com/variant.h"
#include "reports/layouts.h"

namespace reports {

namespace {

using dataobjects::modXML::GetNodeValue;
using platform::com::CDbl;
using platform::com::CLng;
using platform::com::Variant;

// sum + the attribute's number, rounded to a 32-bit integer (half to even; 6 beyond the range).
int32_t add(int32_t sum, const platform::xml::Node& org, std::string_view attribute) {
  return CLng(Variant(CDbl(Variant(GetNodeValue(org, attribute))) + sum));
}

void fillChart(platform::reportengine::ChartData& chart, const std::vector<std::pair<std::string, int32_t>>& points,
               const std::string& title) {
  const int n = static_cast<int>(points.size());
  chart.OpenData(1, n);
  for (int i = 0; i < n; ++i) chart.SetValue(0, i, points[static_cast<size_t>(i)].second);
  chart.CloseData();
  for (int i = 0; i < n; ++i) {
    const auto& [label, value] = points[static_cast<size_t>(i)];
    chart.SetLegend(i, label + "[" + std::to_string(value) + "]");
  }
  chart.SetTitle(2, title);
}

}  // namespace

repNonMOSQ::repNonMOSQ() : ReportLayout("repNonMOSQ", false) {
  report().onReportStart([this] { ActiveReport_ReportStart(); });
  report().onFormat("Detail", [this] { Detail_Format(); });
}

void repNonMOSQ::ActiveReport_ReportStart() {
  handler("ActiveReport_ReportStart", [&](int&) { control("lblDate").text = Today("mmm dd, yyyy"); });
}

void repNonMOSQ::Detail_Format() {
  handler("Detail_Format", [&](int& label) {
    int32_t mosq = 0, nonMosq = 0, dueToASI = 0, dueToMOS = 0, dueToSecurity = 0;
    for (const auto& org : document().selectNodes("//Organization")) {
      label = 102;
      if (GetNodeValue(org, "@TotalSoldiers").empty()) continue;
      label = 104;
      mosq = add(mosq, org, "@MOSQTotal");
      label = 106;
      nonMosq = add(nonMosq, org, "@NonMOSQTotal");
      label = 108;
      dueToASI = add(dueToASI, org, "@NonMOSQDueToASI");
      label = 110;
      dueToMOS = add(dueToMOS, org, "@NonMOSQDueToMOS");
      label = 112;
      dueToSecurity = add(dueToSecurity, org, "@NonMOSQDueToSecurity");
    }
    label = 120;
    fillChart(control("chartQualifications").chart, {{"Qualified ", mosq}, {"Not Qual ", nonMosq}},
              "MOS Qualified/Not Qualified");
    label = 130;
    fillChart(control("chartNonMOSQReasons").chart,
              {{"Training ", dueToMOS}, {"ASI ", dueToASI}, {"Security ", dueToSecurity}},
              "Reasons Not MOS Qualified");
    label = 140;
    platform::reportengine::ChartData& chart = control("charSubCommands").chart;
    platform::xml::NodeList subordinates = document().selectNodes("Organization/Organization");
    const int n = static_cast<int>(subordinates.length());
    chart.OpenData(1, n);
    for (int i = 0; i < n; ++i) {
      label = 142;
      const platform::xml::Node& sub = subordinates.item(static_cast<size_t>(i));
      int32_t value = 0;
      const std::string own = GetNodeValue(sub, "@NonMOSQTotal");
      if (!own.empty()) value = CLng(Variant(own));
      label = 144;
      for (const auto& below : sub.selectNodes(".//Organization"))
        if (!GetNodeValue(below, "@TotalSoldiers").empty()) value = add(value, below, "@NonMOSQTotal");
      label = 146;
      chart.SetValue(0, i, value);
      chart.SetLegend(i, GetNodeValue(sub, "Name") + " [" + std::to_string(value) + "]");
    }
    label = 150;
    chart.CloseData();
    chart.SetTitle(2, "Not MOS Qualified by Subordinate Command");
  });
}

}  // namespace reports
