#include "businessobjects/tessaly_bo_tx.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>

#include "businessobjects/gateways.h"
#include "businessobjects/import_files.h"
#include "businessobjects/mod_xml_conversions.h"
#include "businessobjects/par_defaults.h"
#include "dataobjects/server/method_frame.h"
#include "dataobjects/shared/mod_file.h"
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

// Destination (compared in upper case) and its insert command.
constexpr const char* kDestinations[] = {
    "ATRRS3YearChronic", "ATRRSAPFTFailures", "ATRRSReservations", "ATRRSWaits",      "ATRRSInTraining",
    "ATRRSMEPSReservations", "ATRRSNoShows", "ATRRSNonCompletion", "ATRRSNoTraining", "ATRRSOverweight",
    "ATRRSQualified"};

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

std::vector<std::string> splitAtCommas(std::string_view list) {
  std::vector<std::string> out;
  if (list.empty()) return out;  // no element, as Split gives for an empty text
  for (size_t start = 0;;) {
    size_t comma = list.find(',', start);
    out.emplace_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// A row that carries no value at all (the empty line after a final line break, or only commas).
bool emptyRow(const Node& row) {
  auto attributes = row.attributes();
  for (size_t i = 0; i < attributes.length(); ++i)
    if (!attributes.item(i).nodeValue().value_or("").empty()) return false;
  return true;
}

Node firstNode(const Document& doc) {
  Node first = doc.firstChild();
  if (!first) throw ComError(platform::com::vb::kObjectNotSet);
  return first;
}

}  // namespace

std::pair<Document, Document> PairBySSN(const Document& sidpers, const Document& tracked) {
  Document fresh = modXML::BlankRSDocument(), completed = modXML::BlankRSDocument();
  Node freshData = fresh.selectSingleNode("xml/rs:data"), completedData = completed.selectSingleNode("xml/rs:data");
  std::vector<Node> trackedRows;
  std::map<std::string, std::deque<size_t>> bySsn;
  for (const Node& row : tracked.selectNodes("xml/rs:data/z:row")) {
    if (auto ssn = row.getAttribute("SSN")) bySsn[*ssn].push_back(trackedRows.size());
    trackedRows.push_back(row);
  }
  std::vector<bool> taken(trackedRows.size(), false);
  for (const Node& row : sidpers.selectNodes("xml/rs:data/z:row")) {
    auto found = bySsn.find(xml::GetNodeValue(row, "@SSN"));
    if (found == bySsn.end() || found->second.empty()) {
      freshData.appendChild(row.cloneNode(true));
    } else {
      taken[found->second.front()] = true;
      found->second.pop_front();
    }
  }
  for (size_t i = 0; i < trackedRows.size(); ++i)
    if (!taken[i]) completedData.appendChild(trackedRows[i].cloneNode(true));
  return {fresh, completed};
}

TessalyBOTx::TessalyBOTx() { setProject(kLibraryName); }

platform::com::ComPtr<dataobjects::ITessalyDO> TessalyBOTx::DataObj() {
  return methodFrame("TessalyBOTx.DataObj", [&](const Context& ctx, int& label) {
    label = 102;
    return dataobjects::modMTS::InstantiateObjectAs<dataobjects::ITessalyDO>(ctx, dataobjects::kTessalyDOProgId);
  });
}

platform::com::ComPtr<dataobjects::ITessalyDOTx> TessalyBOTx::DataObjTx() {
  return methodFrame("TessalyBOTx.DataObjTx", [&](const Context& ctx, int& label) {
    label = 102;
    return dataobjects::modMTS::InstantiateObjectAs<dataobjects::ITessalyDOTx>(ctx, dataobjects::kTessalyDOTxProgId);
  });
}

std::string TessalyBOTx::RefreshNonMOSQFromSIDPERS(const std::string& sSessionKey) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.RefreshNonMOSQFromSIDPERS", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserHasAccessToApplication(ctx, sSessionKey, kApplicationKey);
    label = 102;
    Document sidpers = xml::CreateXMLDoc(DataObj()->NonMOSQSEL("<NonMOSQ/>"));
    label = 104;
    Document tracked = xml::CreateXMLDoc(DataObj()->NonMOSQTrackingSEL("<NonMOSQ/>"));
    label = 106;
    auto [fresh, completed] = PairBySSN(sidpers, tracked);
    label = 108;
    return "<Results TotalNew=\"" + std::to_string(fresh.selectNodes("xml/rs:data/z:row").length()) +
           "\" TotalCompleted=\"" + std::to_string(completed.selectNodes("xml/rs:data/z:row").length()) + "\"/>";
  });
}

std::string TessalyBOTx::CreateMOSPARs(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.CreateMOSPARs", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserRoles(ctx, sSessionKey, kApplicationKey, "Admin,Unit Clerk");
    label = 102;
    Document doc = xml::CreateXMLDoc(sXMLIn);
    Node first = firstNode(doc);
    label = 104;
    for (const ParDefault& d : kMosParDefaults)
      modVessikWebServicesApps::SetConfigurationValue(sSessionKey, d.name,
                                                      xml::GetNodeValue(first, "@" + std::string(d.attribute)));
    label = 106;
    xml::AddAttribute(first, "Login", modMTSUserServices::CurrentUser()->LoginName(sSessionKey));
    label = 108;
    return DataObjTx()->CreateMOSPAR(doc.xml());
  });
}

std::string TessalyBOTx::CreateMOSConversionPARs(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.CreateMOSConversionPARs", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserRole(ctx, sSessionKey, kApplicationKey, "Admin");
    label = 102;
    Document doc = xml::CreateXMLDoc(sXMLIn);
    Node first = firstNode(doc);
    label = 104;
    for (const ParDefault& d : kConversionParDefaults)
      modVessikWebServicesApps::SetConfigurationValue(sSessionKey, d.name,
                                                      xml::GetNodeValue(first, "@" + std::string(d.attribute)));
    label = 106;
    xml::AddAttribute(first, "Login", modMTSUserServices::CurrentUser()->LoginName(sSessionKey));
    label = 108;
    return DataObjTx()->CreateMOSConversionPAR(doc.xml());
  });
}

std::string TessalyBOTx::NonMOSQForSoldierUPD(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.NonMOSQForSoldierUPD", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserHasAccessToApplication(ctx, sSessionKey, kApplicationKey);
    label = 102;
    return DataObjTx()->NonMOSQForSoldierUPD(sXMLIn);
  });
}

std::string TessalyBOTx::UpdateATRRSQualified(const std::string& sSessionKey, const std::string& sXMLIn) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.UpdateATRRSQualified", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserRole(ctx, sSessionKey, kApplicationKey, "Admin");
    label = 102;
    return DataObjTx()->ATRRSQualifiedUPD(sXMLIn);
  });
}

std::string TessalyBOTx::ImportFile(const std::string& sSessionKey, const std::string& sFileName,
                                    const std::string& sDestination) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.ImportFile", [&](const Context& ctx, int& label) {
    modMTSUserServices::CheckUserRole(ctx, sSessionKey, kApplicationKey, "ATRRS Manager");
    label = 102;
    CheckedImportFile(sFileName);
    label = 104;
    std::string cleaned = dataobjects::modFile::ReadTextFile(sFileName, true);
    label = 106;
    // Non-breaking spaces (U+00A0) out, in place.
    if (size_t at = cleaned.find("\xC2\xA0"); at != std::string::npos) {
      size_t to = at;
      for (size_t from = at; from < cleaned.size();) {
        if (cleaned.compare(from, 2, "\xC2\xA0") == 0) {
          from += 2;
          continue;
        }
        cleaned[to++] = cleaned[from++];
      }
      cleaned.resize(to);
    }
    label = 108;
    size_t header = std::string::npos;
    for (size_t at = cleaned.find("\r\n"); at != std::string::npos; at = cleaned.find("\r\n", at + 1))
      if (at + 5 <= cleaned.size() && std::toupper(static_cast<unsigned char>(cleaned[at + 2])) == 'N' &&
          std::toupper(static_cast<unsigned char>(cleaned[at + 3])) == 'O' && cleaned[at + 4] == ',') {
        header = at + 2;
        break;
      }
    if (header == std::string::npos)
      throw ComError(kImportError, "Looking for \"No,\" to bypass header information.  Was not found! ");
    label = 110;
    // The rows go to the data object as text; a document is built only for rows that have no plain text form,
    // so that its own error is raised.
    const std::string_view csv = std::string_view(cleaned).substr(header);
    size_t count = 0;
    std::optional<std::string> elements = modXML::CSVRowsAsXMLElements(modXML::ReadCSVRows(csv), true, &count);
    std::optional<Document> rows;
    if (!elements) rows = modXML::ConvertCSVToXML(csv);
    label = 112;
    std::string command;
    for (const char* d : kDestinations)
      if (upper(d) == upper(sDestination)) command = std::string(d) + "INS";
    if (command.empty()) throw ComError(kImportError, "Destination of " + sDestination + " not recognized!");
    label = 114;
    Document batch = xml::CreateXMLDoc("<Batches/>");
    Node batches = batch.documentElement();
    xml::AddAttribute(batches, "Login", modMTSUserServices::Login(sSessionKey));
    xml::AddAttribute(batches, "DestinationTable", sDestination);
    xml::AddAttribute(batches, "ImportBatchID", "");
    label = 116;
    Document created = xml::CreateXMLDoc(DataObjTx()->Execute(batch.xml(), "ImportBatchesINS", "Batches"));
    label = 118;
    const std::string batchID = xml::GetNodeValue(created, "Batches/@ImportBatchID");
    std::string rowsText = "<xml ImportBatchID=\"";
    if (elements) rowsText.reserve(rowsText.size() + batchID.size() * 6 + elements->size() + 8);
    if (elements && modXML::AppendXMLAttributeValue(rowsText, batchID)) {
      rowsText += "\">";
      rowsText += *elements;
      rowsText += "</xml>";
      // What the rows' text was made from goes before the data object reads it: the data object's own lists
      // then take the room again instead of new memory.
      elements.reset();
      std::string().swap(cleaned);
    } else {
      if (!rows) rows = modXML::ConvertCSVToXML(csv);
      Node root = rows->documentElement();
      xml::AddAttribute(root, "ImportBatchID", batchID);
      // Rows without any value are neither inserted nor counted.
      for (const Node& row : rows->selectNodes("xml/row"))
        if (emptyRow(row)) root.removeChild(row);
      count = rows->selectNodes("xml/row").length();
      rowsText = rows->xml();
    }
    label = 120;
    DataObjTx()->Execute(rowsText, command, "xml/row");
    label = 122;
    // The batch's end counts the rows the insert stored: a row whose values all lie under headers the table does
    // not know is skipped by the insert, so the rows of the file are not the rows imported.
    xml::AddAttribute(created.documentElement(), "RecordCount", "");
    Document completed = xml::CreateXMLDoc(DataObjTx()->Execute(created.xml(), "ATRRSImportBatchComplete", "Batches"));
    const std::string stored = xml::GetNodeValue(completed, "Batches/@RecordCount");
    const size_t rowsOfFile = count;
    count = static_cast<size_t>(std::strtoull(stored.c_str(), nullptr, 10));
    if (rowsOfFile > 0 && count == 0)
      throw ComError(kImportError, "No row of " + sFileName + " could be stored in " + sDestination +
                                       ": none of its " + std::to_string(rowsOfFile) +
                                       " rows has a value under a column header that the table knows.");
    label = 124;
    Document answer = xml::CreateXMLDoc("<Records Count=\"" + std::to_string(count) + "\"/>");
    label = 126;
    return answer.xml();
  });
}

std::string TessalyBOTx::ImportATRRSFiles(const std::string& sSessionKey, const std::string& sCommaDelimitedFileList,
                                          const std::string& sCommaDelimitedDestinationList) {
  MethodCall call(*this);
  return methodFrame("TessalyBOTx.ImportATRRSFiles", [&](const Context&, int& label) {
    label = 102;
    const std::vector<std::string> files = splitAtCommas(sCommaDelimitedFileList);
    const std::vector<std::string> destinations = splitAtCommas(sCommaDelimitedDestinationList);
    label = 104;
    Document results = xml::CreateXMLDoc("<Results/>");
    std::vector<std::filesystem::path> imported;
    for (size_t i = 0; i < files.size(); ++i) {
      label = 106;
      if (i >= destinations.size()) throw ComError(platform::com::vb::kSubscriptOutOfRange);
      label = 108;
      Document answer = xml::CreateXMLDoc(self().ImportFile(sSessionKey, files[i], destinations[i]));
      label = 110;
      Node file = xml::AddChildNode(results.documentElement(), "File", "");
      xml::AddAttribute(file, "Name", files[i]);
      xml::AddAttribute(file, "Destination", destinations[i]);
      file.appendChild(firstNode(answer).cloneNode(true));
      imported.push_back(CheckedImportFile(files[i]));
    }
    label = 112;
    // The files go when the transaction that holds their rows commits; an abort keeps them.
    if (!imported.empty()) DeleteOnCommit(std::move(imported));
    label = 114;
    return results.xml();
  });
}

const platform::com::DispatchMap<TessalyBOTx>& TessalyBOTx::dispatchMap() {
  using platform::com::argument;
  using platform::com::CStr;
  using platform::com::Variant;
  using Args = std::vector<Variant>;
  using Two = std::string (TessalyBOTx::*)(const std::string&, const std::string&);
  using Three = std::string (TessalyBOTx::*)(const std::string&, const std::string&, const std::string&);
  static const auto map = [] {
    platform::com::DispatchMap<TessalyBOTx> m;
    const std::pair<const char*, Two> two[] = {
        {"CreateMOSPARs", &TessalyBOTx::CreateMOSPARs},
        {"NonMOSQForSoldierUPD", &TessalyBOTx::NonMOSQForSoldierUPD},
        {"UpdateATRRSQualified", &TessalyBOTx::UpdateATRRSQualified},
        {"CreateMOSConversionPARs", &TessalyBOTx::CreateMOSConversionPARs},
    };
    for (const auto& [name, method] : two)
      m.method(name, [method](TessalyBOTx& s, Args& a) {
        return Variant((s.*method)(CStr(argument(a, 0)), CStr(argument(a, 1))));
      });
    const std::pair<const char*, Three> three[] = {
        {"ImportATRRSFiles", &TessalyBOTx::ImportATRRSFiles},
        {"ImportFile", &TessalyBOTx::ImportFile},
    };
    for (const auto& [name, method] : three)
      m.method(name, [method](TessalyBOTx& s, Args& a) {
        return Variant((s.*method)(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2))));
      });
    m.method("RefreshNonMOSQFromSIDPERS",
             [](TessalyBOTx& s, Args& a) { return Variant(s.RefreshNonMOSQFromSIDPERS(CStr(argument(a, 0)))); });
    return m;
  }();
  return map;
}

}  // namespace businessobjects
