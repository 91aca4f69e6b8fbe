#include "dataobjects/server/tessaly_do.h"

#include <vector>

#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/server/method_frame.h"
#include "dataobjects/server/server_texts.h"
#include "dataobjects/server/soldier_documents.h"
#include "dataobjects/shared/mod_xml.h"

namespace dataobjects {

using platform::com::ComError;
using platform::com::MethodCall;
using platform::xml::Document;
using platform::xml::Node;
using Context = std::shared_ptr<platform::com::ObjectContext>;

namespace {

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

TessalyDO::TessalyDO() { setProject(std::string(kLibraryName)); }

std::string TessalyDO::singleQuery(std::string_view method, std::string_view application, std::string_view command,
                                   std::string_view node, const std::string& sXMLIn) {
  const bool splitSteps = method == "NCOESSEL";
  return methodFrame("TessalyDO." + std::string(method), [&](const Context& ctx, int& label) {
    label = 102;
    // The rowset document's text, written without building the document.
    std::string text = modMTSAppDO::LoadAndOpenXML(ctx, application, sXMLIn, command, node, "");
    if (splitSteps) label = 104;
    label = splitSteps ? 106 : 104;
    return text;
  });
}

std::string TessalyDO::NonMOSQSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("NonMOSQSEL", texts::kTessaly, "NonMOSQSEL", "NonMOSQ", sXMLIn);
}
std::string TessalyDO::NonMOSQSummarySEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("NonMOSQSummarySEL", texts::kTessalySIDPERS, "SIDPERS_NonMOSQSummarySEL", "NonMOSQ", sXMLIn);
}
std::string TessalyDO::MOSQSummarySEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("MOSQSummarySEL", texts::kTessaly, "NonMOSQStatistics", "NonMOSQ", sXMLIn);
}
std::string TessalyDO::NonMOSQTrackingSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("NonMOSQTrackingSEL", texts::kTessaly, "NonMOSQTrackingSEL", "NonMOSQ", sXMLIn);
}
std::string TessalyDO::TrainingPlansSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("TrainingPlansSEL", texts::kTessaly, "TrainingPlansSEL", "TrainingPlan", sXMLIn);
}
std::string TessalyDO::ATRRSByOrgSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("ATRRSByOrgSEL", texts::kTessaly, "ATRRSByOrgSEL", "ATRRS", sXMLIn);
}
std::string TessalyDO::ATRRSViewSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("ATRRSViewSEL", texts::kTessaly, "ATRRSViewSEL", ".", sXMLIn);
}
std::string TessalyDO::NCOESSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return singleQuery("NCOESSEL", texts::kTessaly, "NCOESSEL", "NCOES", sXMLIn);
}

// The Soldier and ATRRS documents: one stored command, many result sets, each rs:data under an element of ours.
// The document is written as text: each result set's rs:data as it reads once moved under its element.
std::string TessalyDO::multiSetDocument(std::string_view method, const std::string& sXMLIn) {
  const bool soldier = method == "NonMOSQSoldierSEL";
  return methodFrame("TessalyDO." + std::string(method), [&](const Context& ctx, int& label) {
    // The names' set-up steps come first; the labels below continue after them.
    int next = soldier ? 138 : 124;
    label = next;
    modMTSAppDO::ActiveRecordset opened = soldier
        ? modMTSAppDO::LoadAndOpenRS(ctx, texts::kTessaly, sXMLIn, "NonMOSQSoldierSEL", "NonMOSQSoldier")
        : modMTSAppDO::LoadAndOpenRS(ctx, texts::kTessaly, sXMLIn, "ATRRSSEL", "ATRRS");
    platform::db::Recordset& rs = *opened.recordset;
    label = next += 2;
    const std::string_view root = soldier ? texts::kSoldierRoot : texts::kATRRSRoot;
    std::string text = "<" + std::string(root) + ">";
    if (soldier) {
      label = next += 2;  // 142
      modMTSAppDO::AppendRSDataXML(rs, text);
      label = next += 2;  // 144
      rs.NextRecordset();
    }
    auto fill = [&](const auto& names) {
      const int loop = next += 2;
      for (std::string_view name : names) {
        label = loop + 2;
        text += '<';
        text += name;
        text += '>';
        label = loop + 4;
        modMTSAppDO::AppendRSDataXML(rs, text);
        text += "</";
        text += name;
        text += '>';
        label = loop + 6;
        rs.NextRecordset();
      }
      next = loop + 8;
    };
    if (soldier) fill(texts::kSoldierSets);
    else fill(texts::kATRRSSets);
    label = next += 2;  // 156 / 138
    text += "</" + std::string(root) + ">\r\n";
    label = next + 2;  // the vote
    return text;
  });
}

std::string TessalyDO::NonMOSQSoldierSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return multiSetDocument("NonMOSQSoldierSEL", sXMLIn);
}

std::string TessalyDO::ATRRSSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return multiSetDocument("ATRRSSEL", sXMLIn);
}

std::string TessalyDO::ATRRSQualifiedSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyDO.ATRRSQualifiedSEL", [&](const Context& ctx, int& label) {
    label = 102;
    Document doc = modMTSAppDO::LoadAndOpen(ctx, texts::kTessaly, sXMLIn, "ATRRSQualifiedSEL", "ATRRSQualified", "");
    label = 104;
    AddMOSPARsAndOrders(doc);
    label = 106;
    std::string text = doc.xml();
    label = 108;
    return text;
  });
}

std::string TessalyDO::MOSSEL(const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyDO.MOSSEL", [&](const Context& ctx, int& label) {
    label = 102;
    Document request = modXML::CreateXMLDoc(sXMLIn);
    label = 104;
    Document doc = modMTSAppDO::LoadAndOpen(ctx, texts::kTessaly, sXMLIn, "MOSSEL", "MOS", "");
    label = 106;
    // The first child node: the request element, or an XML declaration that stands before it.
    if (modXML::GetNodeValue(request.firstChild(), texts::kIncludeMOSOrdersAndPARs) == "1") {
      label = 108;
      AddMOSPARsAndOrders(doc);
    }
    label = 110;
    std::string text = doc.xml();
    label = 112;
    return text;
  });
}

void TessalyDO::AddMOSPARsAndOrders(const Document& oDoc) {
  int label = 100;
  platform::com::withErrorSource("TessalyDO.AddMOSPARsAndOrders", platform::com::kBlankSeparator, label, [&] {
    label = 106;
    soldier::SoldierRows rows(oDoc);
    if (rows.empty()) return;
    label = 108;
    std::string list = soldier::SSNList(oDoc);
    label = 114;
    Document orders = modXML::CreateXMLDoc(ssnQuery("MOSOrdersForSoldiers", texts::kMOSOrdersForSoldiers, list, true));
    label = 116;
    Document pars = modXML::CreateXMLDoc(ssnQuery("MOSPARSForSoldiers", texts::kMOSPARSForSoldiers, list, false));
    soldier::AttachBySSN(rows, pars, texts::kPARs, 118, label);
    soldier::AttachBySSN(rows, orders, texts::kOrders, 138, label);
  });
}

std::string TessalyDO::ssnQuery(std::string_view method, std::string_view command, const std::string& list,
                                bool checkCount) {
  return methodFrame("TessalyDO." + std::string(method), [&](const Context&, int& label) {
    label = 102;
    std::string trimmed = trimBlanks(list);
    label = 104;
    // A list longer than the command's pieces hold runs the command once per part, the answers joined in order.
    const std::vector<std::string> calls =
        soldier::SplitIntoCalls(trimmed, texts::kSSNPieces, texts::kSSNPieceLength);
    std::shared_ptr<platform::db::Command> cmd;
    // The first call's rowset text; the rows of later calls join its rs:data as if moved there.
    std::string answer;
    const int shift = checkCount ? 4 : 0;  // steps after the optional count check are numbered four higher
    for (size_t call = 0; call < calls.size(); ++call) {
      label = 104;
      std::vector<std::string> pieces(texts::kSSNPieces);
      soldier::SplitCommaList(calls[call], pieces, texts::kSSNPieceLength);
      label = 106;
      if (!cmd) cmd = modMTSAppDO::GetCommand(texts::kTessaly, command);
      for (int i = 0; i < texts::kSSNPieces; ++i) {
        label = 108;
        if (checkCount) {
          label = 110;
          if (cmd->GetParameters().Count() < i) {
            label = 112;
            throw ComError(texts::kUserError, std::string(texts::kTooManySSNs));
          }
        }
        label = 110 + shift;
        const std::string& piece = pieces[static_cast<size_t>(i)];
        if (!piece.empty()) {
          label = 112 + shift;
          cmd->GetParameters().Item(i).Value = platform::db::Value(piece);
        } else if (call > 0) {
          cmd->GetParameters().Item(i).Value = platform::db::Value();  // the last call's piece must not stay
        }
      }
      label = 114 + shift;
      std::shared_ptr<platform::db::Recordset> rs = cmd->Execute();
      label = 116 + shift;
      if (!rs) throw ComError(platform::com::vb::kObjectNotSet);
      if (call == 0)
        answer = modMTSAppDO::ConvertRSToXMLText(*rs);
      else
        JoinRowsetRows(answer, modMTSAppDO::ConvertRSToXMLText(*rs));
    }
    label = 118 + shift;
    return answer;
  });
}

std::string TessalyDO::MOSPARSForSoldiers(const std::string& sCommaDelimitedSSNList) {
  MethodCall call(*this);
  return ssnQuery("MOSPARSForSoldiers", texts::kMOSPARSForSoldiers, sCommaDelimitedSSNList, false);
}

std::string TessalyDO::MOSOrdersForSoldiers(const std::string& sCommaDelimitedSSNList) {
  MethodCall call(*this);
  return ssnQuery("MOSOrdersForSoldiers", texts::kMOSOrdersForSoldiers, sCommaDelimitedSSNList, true);
}

const platform::com::DispatchMap<TessalyDO>& TessalyDO::dispatchMap() {
  using Method = std::string (TessalyDO::*)(const std::string&);
  static const auto map = [] {
    platform::com::DispatchMap<TessalyDO> m;
    const std::pair<const char*, Method> methods[] = {
        {"NonMOSQSEL", &TessalyDO::NonMOSQSEL},
        {"NonMOSQSummarySEL", &TessalyDO::NonMOSQSummarySEL},
        {"MOSQSummarySEL", &TessalyDO::MOSQSummarySEL},
        {"NonMOSQTrackingSEL", &TessalyDO::NonMOSQTrackingSEL},
        {"NonMOSQSoldierSEL", &TessalyDO::NonMOSQSoldierSEL},
        {"ATRRSQualifiedSEL", &TessalyDO::ATRRSQualifiedSEL},
        {"ATRRSSEL", &TessalyDO::ATRRSSEL},
        {"TrainingPlansSEL", &TessalyDO::TrainingPlansSEL},
        {"ATRRSByOrgSEL", &TessalyDO::ATRRSByOrgSEL},
        {"MOSSEL", &TessalyDO::MOSSEL},
        {"MOSPARSForSoldiers", &TessalyDO::MOSPARSForSoldiers},
        {"MOSOrdersForSoldiers", &TessalyDO::MOSOrdersForSoldiers},
        {"ATRRSViewSEL", &TessalyDO::ATRRSViewSEL},
        {"NCOESSEL", &TessalyDO::NCOESSEL},
    };
    for (const auto& [name, method] : methods)
      m.method(name, [method](TessalyDO& self, std::vector<platform::com::Variant>& args) {
        return platform::com::Variant((self.*method)(platform::com::CStr(platform::com::argument(args, 0))));
      });
    return m;
  }();
  return map;
}

}  // namespace dataobjects
