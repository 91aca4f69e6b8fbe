#include "businessobjects/tessaly_bo.h"

#include <map>
#include <vector>

#include "businessobjects/gateways.h"
#include "businessobjects/mod_xml_conversions.h"
#include "businessobjects/par_defaults.h"
#include "dataobjects/server/method_frame.h"
#include "dataobjects/shared/mod_mts.h"
#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"

namespace businessobjects {

namespace {

namespace xml = dataobjects::modXML;
using dataobjects::methodFrame;
using platform::com::ComError;
using platform::com::MethodCall;
using platform::xml::Document;
using platform::xml::Node;

template <size_t N>
void addParDefaults(const Node& data, const std::string& sSessionKey, const ParDefault (&defaults)[N]) {
  for (const ParDefault& d : defaults)
    xml::AddAttribute(data, d.attribute,
                      modVessikWebServicesApps::GetConfigurationValue(sSessionKey, d.name, d.fallback));
}

Node rsData(const Document& rs) {
  Node data = rs.selectSingleNode("xml/rs:data");
  if (!data) throw ComError(platform::com::vb::kObjectNotSet);
  return data;
}

Node firstNode(const Document& doc) {
  Node first = doc.firstChild();
  if (!first) throw ComError(platform::com::vb::kObjectNotSet);
  return first;
}

// The session user's organisation tree of the unit, parsed into a new document; Nothing from the platform is
// the missing-object error.
Document organisationTree(const std::string& sSessionKey, const std::string& upc) {
  Node tree = modVessikWebServicesApps::GetUserOrganizationNode(sSessionKey, upc);
  if (!tree) throw ComError(platform::com::vb::kObjectNotSet);
  return xml::CreateXMLDoc(tree.xml());
}

// The rows of a rowset document grouped by the value of one attribute (rows without it are left out), in
// document order. Unit codes are compared as text; nothing of a code is put into a query.
std::multimap<std::string, Node> rowsBy(const Document& rs, const char* attribute) {
  std::multimap<std::string, Node> out;
  for (const Node& row : rs.selectNodes("xml/rs:data/z:row"))
    if (auto v = row.getAttribute(attribute)) out.emplace(*v, row);
  return out;
}

// The organisations of a tree ("//Organization", document order) with their unit codes. `last` marks the last
// organisation of each code: the rows of that code can be moved there instead of copied, since nothing reads the
// rowset afterwards; the organisations before it get deep copies.
struct CodedOrganisation {
  Node org;
  std::string code;
  bool last = false;
};
std::vector<CodedOrganisation> codedOrganisations(const Document& tree) {
  std::vector<CodedOrganisation> out;
  for (const Node& org : tree.selectNodes("//Organization")) out.push_back({org, xml::GetNodeValue(org, "UPC")});
  std::map<std::string, size_t> lastOf;
  for (size_t i = 0; i < out.size(); ++i) lastOf[out[i].code] = i;
  for (const auto& [code, i] : lastOf) out[i].last = true;
  return out;
}

// Appends every row of `rows` keyed by the organisation's code to `parent`, in document order: moved at the
// code's last organisation, copied before it.
void placeRows(const Node& parent, const std::multimap<std::string, Node>& rows, const CodedOrganisation& at) {
  auto [b, e] = rows.equal_range(at.code);
  for (; b != e; ++b) parent.appendChild(at.last ? b->second : b->second.cloneNode(true));
}

}  // namespace

std::string elementText(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes) {
  Document doc = Document::create();
  Node e = doc.createElement(name);
  doc.appendChild(e);
  for (const auto& [n, v] : attributes) e.setAttribute(n, v);
  return e.xml();
}

std::string effectiveDateText() { return platform::com::CStr(platform::com::Variant(platform::com::now())); }

TessalyBO::TessalyBO() { setProject(kLibraryName); }

platform::com::ComPtr<dataobjects::ITessalyDO> TessalyBO::DataObj() {
  return methodFrame("TessalyBO.DataObj", [&](const Context& ctx, int& label) {
    label = 102;
    return dataobjects::modMTS::InstantiateObjectAs<dataobjects::ITessalyDO>(ctx, dataobjects::kTessalyDOProgId);
  });
}

std::string TessalyBO::NonMOSQSel(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NonMOSQSel", [&](const Context&, int& label) {
    label = 102;
    Document request = xml::CreateXMLDoc(sXMLIn);
    label = 104;
    Document rs = xml::CreateXMLDoc(DataObj()->NonMOSQSEL(sXMLIn));
    label = 106;
    const std::string upc = xml::GetNodeValue(request, "NonMOSQ/@UPC");
    label = 108;
    Document tree = organisationTree(sSessionKey, upc);
    label = 110;
    // Tracked rows with a status go under NonMOSQ by their UPC, rows without StatusID under MOSQ by SoldierUPC.
    std::multimap<std::string, Node> tracked, qualified;
    for (const Node& row : rs.selectNodes("xml/rs:data/z:row")) {
      auto status = row.getAttribute("StatusID");
      if (status && !status->empty()) {
        if (auto upcOf = row.getAttribute("UPC")) tracked.emplace(*upcOf, row);
      } else if (!status) {
        if (auto soldierUpc = row.getAttribute("SoldierUPC")) qualified.emplace(*soldierUpc, row);
      }
    }
    for (const CodedOrganisation& at : codedOrganisations(tree)) {
      placeRows(xml::AddChildNode(at.org, "NonMOSQ", ""), tracked, at);
      placeRows(xml::AddChildNode(at.org, "MOSQ", ""), qualified, at);
    }
    label = 112;
    return tree.xml();
  });
}

std::string TessalyBO::NonMOSQForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                      const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NonMOSQForUnit", [&](const Context&, int& label) {
    label = 102;
    return self().NonMOSQSel(sSessionKey, elementText("NonMOSQ", {{"UPC", sUPC}, {"MPC", sMPC}}));
  });
}

std::string TessalyBO::NonMOSQSummary(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NonMOSQSummary", [&](const Context&, int& label) {
    label = 102;
    Document request = xml::CreateXMLDoc(sXMLIn);
    label = 104;
    Document rs = xml::CreateXMLDoc(DataObj()->MOSQSummarySEL(sXMLIn));
    label = 106;
    Document tree = organisationTree(sSessionKey, xml::GetNodeValue(request, "NonMOSQ/@UPC"));
    label = 108;
    std::multimap<std::string, Node> byUnit = rowsBy(rs, "UPC");
    for (const Node& org : tree.selectNodes("//Organization")) {
      auto found = byUnit.find(xml::GetNodeValue(org, "UPC"));
      if (found == byUnit.end()) continue;
      auto attributes = found->second.attributes();
      for (size_t i = 0; i < attributes.length(); ++i) {
        Node a = attributes.item(i);
        xml::AddAttribute(org, a.nodeName(), a.nodeValue().value_or(""));
      }
    }
    label = 110;
    return tree.xml();
  });
}

std::string TessalyBO::NonMOSQSummaryForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                             const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NonMOSQSummaryForUnit", [&](const Context&, int& label) {
    label = 102;
    return self().NonMOSQSummary(sSessionKey, elementText("NonMOSQ", {{"UPC", sUPC}, {"MPC", sMPC}}));
  });
}

std::string TessalyBO::MOSQSummary(const std::string&, const std::string&) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.MOSQSummary", [&](const Context&, int& label) {
    label = 102;
    return std::string();
  });
}

std::string TessalyBO::NonMOSQForSoldier(const std::string& sSessionKey, const std::string& sSoldierID) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NonMOSQForSoldier", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserHasAccessToApplication(ctx, sSessionKey, kApplicationKey);
    label = 102;
    return DataObj()->NonMOSQSoldierSEL(elementText("NonMOSQSoldier", {{"SoldierID", sSoldierID}}));
  });
}

std::string TessalyBO::ATRRSMOSList(const std::string& sSessionKey) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.ATRRSMOSList", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserRoles(ctx, sSessionKey, kApplicationKey, "Admin,Unit Clerk");
    label = 104;
    const std::string login = modMTSUserServices::Login(sSessionKey);
    label = 106;
    Document request = xml::CreateXMLDoc("<ATRRSQualified/>");
    xml::AddAttribute(firstNode(request), "Login", login);
    label = 108;
    Document rs = xml::CreateXMLDoc(DataObj()->ATRRSQualifiedSEL(request.xml()));
    label = 110;
    addParDefaults(rsData(rs), sSessionKey, kMosParDefaults);
    label = 112;
    return rs.xml();
  });
}

std::string TessalyBO::ATRRSForUnit(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.ATRRSForUnit", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserHasAccessToApplication(ctx, sSessionKey, kApplicationKey);
    label = 102;
    return DataObj()->ATRRSSEL(elementText("ATRRS", {{"UPC", sUPC}, {"MPC", sMPC}}));
  });
}

std::string TessalyBO::IncompleteActionPlans(const std::string& sSessionKey, const std::string& sUPC,
                                             const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.IncompleteActionPlans", [&](const Context&, int& label) {
    label = 102;
    auto data = DataObj();
    label = 104;
    const std::string login = modMTSUserServices::CurrentUser()->LoginName(sSessionKey);
    label = 106;
    return data->TrainingPlansSEL(elementText(
        "TrainingPlan", {{"UPC", sUPC}, {"ActionPlanIncomplete", "1"}, {"MPC", sMPC}, {"Login", login}}));
  });
}

std::string TessalyBO::ActionPlans(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.ActionPlans", [&](const Context&, int& label) {
    label = 102;
    auto data = DataObj();
    label = 104;
    const std::string login = modMTSUserServices::CurrentUser()->LoginName(sSessionKey);
    label = 106;
    return data->TrainingPlansSEL(elementText("TrainingPlan", {{"UPC", sUPC}, {"MPC", sMPC}, {"Login", login}}));
  });
}

std::string TessalyBO::ActionPlansByOrg(const std::string& sSessionKey, const std::string& sUPC,
                                        const std::string& sMPC, bool bIncompleteOnly) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.ActionPlansByOrg", [&](const Context&, int& label) {
    label = 102;
    Document rs = xml::CreateXMLDoc(bIncompleteOnly ? self().IncompleteActionPlans(sSessionKey, sUPC, sMPC)
                                                    : self().ActionPlans(sSessionKey, sUPC, sMPC));
    label = 104;
    Document tree = organisationTree(sSessionKey, sUPC);
    label = 106;
    std::multimap<std::string, Node> byUnit = rowsBy(rs, "UPC");
    for (const CodedOrganisation& at : codedOrganisations(tree))
      placeRows(xml::AddChildNode(at.org, "TrainingPlans", ""), byUnit, at);
    label = 108;
    return tree.xml();
  });
}

std::string TessalyBO::ATRRSForUnitAndBelow(const std::string& sSessionKey, const std::string& sUPC,
                                            const std::string& sMPC) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.ATRRSForUnitAndBelow", [&](const Context&, int& label) {
    label = 102;
    auto data = DataObj();
    label = 104;
    const std::string login = modMTSUserServices::Login(sSessionKey);
    label = 106;
    return data->ATRRSByOrgSEL(elementText("ATRRS", {{"UPC", sUPC}, {"MPC", sMPC}, {"Login", login}}));
  });
}

std::string TessalyBO::SoldierMOSList(const std::string& sSessionKey, const std::string& sMOS, const std::string& sUPC,
                                      const std::string& sIncludeDMOS, const std::string& sIncludeRecordsWithPARs) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.SoldierMOSList", [&](const Context&, int& label) {
    label = 102;
    const std::string login = modMTSUserServices::Login(sSessionKey);
    label = 104;
    Document request = xml::CreateXMLDoc("<MOS/>");
    Node mos = firstNode(request);
    xml::AddAttribute(mos, "Code", sMOS);
    xml::AddAttribute(mos, "UPC", sUPC);
    xml::AddAttribute(mos, "Login", login);
    xml::AddAttribute(mos, "IncludeDMOS", sIncludeDMOS);
    xml::AddAttribute(mos, "IncludeRecordsWithPARs", sIncludeRecordsWithPARs);
    label = 106;
    Document rs = xml::CreateXMLDoc(DataObj()->MOSSEL(request.xml()));
    label = 108;
    Node data = rsData(rs);
    addParDefaults(data, sSessionKey, kConversionParDefaults);
    xml::AddAttribute(data, "EffectiveDate", effectiveDateText());
    xml::AddAttribute(data, "MOSFrom", sMOS);
    xml::AddAttribute(data, "MOSTo", "");
    label = 110;
    return rs.xml();
  });
}

std::string TessalyBO::SoldierMOSListAsExcel(const std::string& sSessionKey, const std::string& sMOS,
                                             const std::string& sUPC, const std::string& sIncludeDMOS) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.SoldierMOSListAsExcel", [&](const Context&, int& label) {
    label = 102;
    std::string list = self().SoldierMOSList(sSessionKey, sMOS, sUPC, sIncludeDMOS, "1");
    label = 104;
    return modXML::ConvertRSXMLToXLS(xml::CreateXMLDoc(list));
  });
}

std::string TessalyBO::MOSSEL(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.MOSSEL", [&](const Context&, int& label) {
    label = 102;
    const std::string login = modMTSUserServices::Login(sSessionKey);
    label = 104;
    Document request = xml::CreateXMLDoc(sXMLIn);
    Node first = firstNode(request);
    xml::AddAttribute(first, "Login", login);
    label = 106;
    Document rs = xml::CreateXMLDoc(DataObj()->MOSSEL(request.xml()));
    label = 108;
    Node data = rsData(rs);
    addParDefaults(data, sSessionKey, kConversionParDefaults);
    xml::AddAttribute(data, "EffectiveDate", effectiveDateText());
    xml::AddAttribute(data, "MOS", xml::GetNodeValue(first, "@MOS"));
    xml::AddAttribute(data, "MOSTo", xml::GetNodeValue(first, "@MOSTo"));
    label = 110;
    return rs.xml();
  });
}

std::string TessalyBO::MOSSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.MOSSELAsExcel", [&](const Context&, int& label) {
    label = 102;
    std::string list = self().MOSSEL(sSessionKey, sXMLIn);
    label = 104;
    return modXML::ConvertRSXMLToXLS(xml::CreateXMLDoc(list));
  });
}

std::string TessalyBO::loginRequest(const std::string& method, const std::string& sSessionKey,
                                    const std::string& sXMLIn, const char* empty,
                                    std::string (dataobjects::ITessalyDO::*read)(const std::string&)) {
  return methodFrame("TessalyBO." + method, [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserHasAccessToApplication(ctx, sSessionKey, kApplicationKey);
    label = 102;
    const std::string login = modMTSUserServices::Login(sSessionKey);
    label = 104;
    Document request = xml::CreateXMLDoc(sXMLIn.empty() ? std::string(empty) : sXMLIn);
    xml::AddAttribute(firstNode(request), "Login", login);
    label = 106;
    auto data = DataObj();
    return ((*data).*read)(request.xml());
  });
}

std::string TessalyBO::ATRRSViewSEL(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return loginRequest("ATRRSViewSEL", sSessionKey, sXMLIn, "<ATRRS/>", &dataobjects::ITessalyDO::ATRRSViewSEL);
}

std::string TessalyBO::NCOESSEL(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return loginRequest("NCOESSEL", sSessionKey, sXMLIn, "<NCOES/>", &dataobjects::ITessalyDO::NCOESSEL);
}

std::string TessalyBO::NCOESSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBO.NCOESSELAsExcel", [&](const Context&, int& label) {
    label = 102;
    std::string list = self().NCOESSEL(sSessionKey, sXMLIn);
    label = 104;
    return modXML::ConvertRSXMLToXLS(xml::CreateXMLDoc(list));
  });
}

const platform::com::DispatchMap<TessalyBO>& TessalyBO::dispatchMap() {
  using platform::com::argument;
  using platform::com::CBool;
  using platform::com::CStr;
  using platform::com::Variant;
  using Args = std::vector<Variant>;
  using Two = std::string (TessalyBO::*)(const std::string&, const std::string&);
  using Three = std::string (TessalyBO::*)(const std::string&, const std::string&, const std::string&);
  static const auto map = [] {
    platform::com::DispatchMap<TessalyBO> m;
    const std::pair<const char*, Two> two[] = {
        {"NonMOSQSel", &TessalyBO::NonMOSQSel},       {"NonMOSQSummary", &TessalyBO::NonMOSQSummary},
        {"MOSQSummary", &TessalyBO::MOSQSummary},     {"NonMOSQForSoldier", &TessalyBO::NonMOSQForSoldier},
        {"MOSSEL", &TessalyBO::MOSSEL},               {"MOSSELAsExcel", &TessalyBO::MOSSELAsExcel},
        {"ATRRSViewSEL", &TessalyBO::ATRRSViewSEL},   {"NCOESSEL", &TessalyBO::NCOESSEL},
        {"NCOESSELAsExcel", &TessalyBO::NCOESSELAsExcel},
    };
    for (const auto& [name, method] : two)
      m.method(name, [method](TessalyBO& s, Args& a) {
        return Variant((s.*method)(CStr(argument(a, 0)), CStr(argument(a, 1))));
      });
    const std::pair<const char*, Three> three[] = {
        {"NonMOSQForUnit", &TessalyBO::NonMOSQForUnit},
        {"NonMOSQSummaryForUnit", &TessalyBO::NonMOSQSummaryForUnit},
        {"ATRRSForUnit", &TessalyBO::ATRRSForUnit},
        {"IncompleteActionPlans", &TessalyBO::IncompleteActionPlans},
        {"ActionPlans", &TessalyBO::ActionPlans},
        {"ATRRSForUnitAndBelow", &TessalyBO::ATRRSForUnitAndBelow},
    };
    for (const auto& [name, method] : three)
      m.method(name, [method](TessalyBO& s, Args& a) {
        return Variant((s.*method)(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2))));
      });
    m.method("ATRRSMOSList", [](TessalyBO& s, Args& a) { return Variant(s.ATRRSMOSList(CStr(argument(a, 0)))); });
    m.method("ActionPlansByOrg", [](TessalyBO& s, Args& a) {
      return Variant(
          s.ActionPlansByOrg(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)), CBool(argument(a, 3))));
    });
    // Optional arguments: missing ones are "1".
    auto optional = [](Args& a, size_t i) { return i < a.size() ? CStr(a[i]) : std::string("1"); };
    m.method("SoldierMOSList", [optional](TessalyBO& s, Args& a) {
      return Variant(s.SoldierMOSList(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)),
                                      optional(a, 3), optional(a, 4)));
    });
    m.method("SoldierMOSListAsExcel", [optional](TessalyBO& s, Args& a) {
      return Variant(
          s.SoldierMOSListAsExcel(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)), optional(a, 3)));
    });
    return m;
  }();
  return map;
}

}  // namespace businessobjects
