// The request procedures of modMTSAppDO (declared in mod_mts_app_do.h): reads, writes, list values and output
// values over XML requests.
#include "dataobjects/mod_mts_app_do.h"

#include "dataobjects/shared/mod_mts_app.h"
#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "platform/db/rowset_xml.h"
#include "platform/xml/plain_elements.h"

namespace dataobjects::modMTSAppDO {
namespace {

using platform::com::ComError;
using platform::com::kBlankSeparator;
using platform::com::kLineSeparator;
using platform::com::withErrorSource;
using platform::xml::Document;
using platform::xml::Node;
using platform::xml::NodeType;

constexpr std::string_view kGetRecordset = "modMTSAppDO.GetRecordset";
constexpr std::string_view kTransformRSToXML = "modMTSAppDO.TransformRSToXML";
constexpr std::string_view kLoadAndOpen = "modMTSAppDO.LoadAndOpen";
constexpr std::string_view kSetupListValues = "modMTSAppDO.SetupListValues";
constexpr std::string_view kLoadAndExecuteMultiple = "modMTSAppDO.LoadAndExecuteMultiple";
constexpr std::string_view kSetReturnParameters = "modMTSAppDO.SetReturnParameters";
constexpr std::string_view kLoadAndOpenRS = "modMTSAppDO.LoadAndOpenRS";
constexpr std::string_view kConvertRSToXML = "modMTSAppDO.ConvertRSToXML";
constexpr std::string_view kGetCommand = "modMTSAppDO.GetCommand";

constexpr std::string_view kListValue = "@ListValue";
constexpr std::string_view kListValueAttribute = "ListValue";

// A plain element name (no prefix).
bool plainName(std::string_view name) {
  auto start = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
  if (name.empty() || !start(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!start(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.')
      return false;
  return true;
}

// "root/row": the document element and its child elements of that name.
struct RowPath {
  std::string_view root, row;
};
std::optional<RowPath> plainRowPath(std::string_view xpath) {
  const size_t slash = xpath.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  RowPath path{xpath.substr(0, slash), xpath.substr(slash + 1)};
  if (!plainName(path.root) || !plainName(path.row)) return std::nullopt;
  return path;
}

// A command that leaves its request as it was: inputs only, no list parameters, values read from "@name" on the
// node or "../@name" on its parent.
bool unchangingParameters(const CatalogCommand& command) {
  for (const CatalogParameter& p : command.Parameters()) {
    if (p.Direction() != platform::db::adParamInput) return false;
    std::string_view path = p.Name();
    if (path.starts_with("../")) path.remove_prefix(3);
    if (!path.starts_with("@") || !plainName(path.substr(1)) || path.find(kListValueAttribute) != std::string_view::npos)
      return false;
  }
  return true;
}

// Steps 100 to 110 of a read, shared by LoadAndOpen and LoadAndOpenRS.
ActiveRecordset openRead(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                         std::string_view sSQLName, std::string_view sXPath, int& label) {
  label = 100;
  auto catalog = GetSQLCatalog(sApplication);
  label = 102;
  auto command = catalog->Command(sSQLName);
  label = 104;
  Document request = modXML::CreateXMLDoc(sXML);
  label = 106;
  ActiveRecordset rs = GetRecordset(oCtx, sApplication);
  label = 108;
  SetupListValues(request.selectSingleNode(sXPath), *command);
  label = 110;
  CatalogExecutor::ForThread().OpenRecordset(*command, *rs.recordset, rs.connection, request.selectSingleNode(sXPath));
  return rs;
}

}  // namespace

ActiveRecordset GetRecordset(const Context& oCtx, std::string_view sApplication) {
  int label = 108;
  return withErrorSource(kGetRecordset, kLineSeparator, label, [&] {
    ActiveRecordset rs;
    rs.recordset = std::make_shared<platform::db::Recordset>();
    label = 112;
    rs.recordset->LockType = platform::db::adLockBatchOptimistic;
    label = 114;
    rs.recordset->CursorLocation = platform::db::adUseClient;
    label = 116;
    rs.connection = GetConnection(oCtx, sApplication);
    label = 122;
    return rs;
  });
}

Document LoadAndOpen(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                     std::string_view sSQLName, std::string_view sXPath, std::string_view sXSLFileName) {
  int label = 100;
  return withErrorSource(kLoadAndOpen, kBlankSeparator, label, [&] {
    ActiveRecordset rs = openRead(oCtx, sApplication, sXML, sSQLName, sXPath, label);
    label = 112;
    Document result;
    if (sXSLFileName.empty()) {
      label = 116;
      result = Document::create();
      label = 118;
      SaveRowsetInto(rs.recordset->CurrentResult(), result);
    } else {
      label = 114;
      result = TransformRSToXML(*rs.recordset, sXSLFileName, sApplication);
    }
    label = 120;
    return result;
  });
}

std::string LoadAndOpenXML(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                           std::string_view sSQLName, std::string_view sXPath, std::string_view sXSLFileName) {
  int label = 100;
  return withErrorSource(kLoadAndOpen, kBlankSeparator, label, [&] {
    ActiveRecordset rs = openRead(oCtx, sApplication, sXML, sSQLName, sXPath, label);
    label = 112;
    if (sXSLFileName.empty()) {
      label = 118;
      return RowsetText(rs.recordset->CurrentResult());
    }
    label = 114;
    return TransformRSToXML(*rs.recordset, sXSLFileName, sApplication).xml();
  });
}

ActiveRecordset LoadAndOpenRS(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                              std::string_view sSQLName, std::string_view sXPath) {
  int label = 100;
  return withErrorSource(kLoadAndOpenRS, kBlankSeparator, label, [&] {
    ActiveRecordset rs = openRead(oCtx, sApplication, sXML, sSQLName, sXPath, label);
    label = 112;
    return rs;
  });
}

namespace {

// Runs the command for the n-th node (from 1) of a write; its error says which node it was.
template <class Run>
void forRow(size_t n, Run&& run) {
  try {
    run();
  } catch (ComError& e) {
    e.setDescription(e.description() + " at row " + std::to_string(n));
    throw;
  }
}

// Steps 100 to 116 of a write, on the request's document.
Document executeOnDocument(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                           std::string_view sSQLName, std::string_view sXPath, int& label) {
  label = 100;
  Document request = modXML::CreateXMLDoc(sXML);
  label = 102;
  auto catalog = GetSQLCatalog(sApplication);
  label = 104;
  auto command = catalog->Command(sSQLName);
  label = 106;
  ConnectionPtr connection = GetConnection(oCtx, sApplication);
  label = 108;
  // One database command serves every node of this call, made at the first; it goes with the call.
  std::shared_ptr<platform::db::Command> cmd;
  size_t n = 0;
  for (const Node& node : request.selectNodes(sXPath)) {
    label = 110;
    SetupListValues(node, *command);
    label = 112;
    CatalogExecutor& executor = CatalogExecutor::ForThread();
    if (!cmd) cmd = executor.CreateCommand(*command, connection);
    forRow(++n, [&] { executor.Execute(*command, *cmd, node); });
    label = 114;
    SetReturnParameters(node, command->Parameters());
    label = 108;
  }
  label = 116;
  return request;
}

}  // namespace

Document LoadAndExecuteMultiple(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                                std::string_view sSQLName, std::string_view sXPath) {
  int label = 100;
  return withErrorSource(kLoadAndExecuteMultiple, kBlankSeparator, label,
                         [&] { return executeOnDocument(oCtx, sApplication, sXML, sSQLName, sXPath, label); });
}

std::string LoadAndExecuteMultipleXML(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                                      std::string_view sSQLName, std::string_view sXPath) {
  int label = 100;
  return withErrorSource(kLoadAndExecuteMultiple, kBlankSeparator, label, [&]() -> std::string {
    const auto path = plainRowPath(sXPath);
    platform::xml::PlainElements plain;
    if (path && plain.read(sXML)) {
      label = 102;
      auto catalog = GetSQLCatalog(sApplication);
      label = 104;
      auto command = catalog->Command(sSQLName);
      if (unchangingParameters(*command)) {
        label = 106;
        ConnectionPtr connection = GetConnection(oCtx, sApplication);
        label = 108;
        const auto& elements = plain.elements();
        const bool rootMatches = plain.name(elements.front()) == path->root;
        std::shared_ptr<platform::db::Command> cmd;
        std::vector<std::optional<std::string_view>> texts(command->Parameters().size());
        // Where each parameter's attribute stood in the last row: rows written alike have them in one order.
        std::vector<size_t> at(texts.size());
        size_t n = 0;
        // The runs go to the database a number of rows at a time; an error names the row whose run failed.
        std::vector<size_t> queuedRows;  // the row of each run the command holds queued
        auto numbered = [&](auto&& step) {
          try {
            step();
          } catch (ComError& e) {
            const size_t failed = cmd->FailedRun();
            e.setDescription(e.description() + " at row " +
                             std::to_string(failed < queuedRows.size() ? queuedRows[failed] : n));
            throw;
          }
        };
        for (const auto& row : elements) {
          if (!rootMatches || row.depth != 1 || plain.name(row) != path->row) continue;
          // Nothing to set up and nothing to write back: the command has neither list nor output parameters.
          label = 112;
          for (size_t i = 0; i < texts.size(); ++i) {
            const std::string_view p = command->Parameters()[i].Name();
            texts[i] = p.starts_with("../") ? plain.attribute(elements.front(), p.substr(4), at[i])
                                            : plain.attribute(row, p.substr(1), at[i]);
          }
          CatalogExecutor& executor = CatalogExecutor::ForThread();
          if (!cmd) cmd = executor.CreateCommand(*command, connection);
          ++n;
          bool queued = false;
          numbered([&] { queued = executor.Queue(*command, *cmd, texts); });
          if (queued) {
            if (cmd->QueuedRuns() <= 1) queuedRows.clear();
            if (cmd->QueuedRuns() > 0) queuedRows.push_back(n);
          }
          label = 108;
        }
        label = 112;
        if (cmd) numbered([&] { cmd->Flush(); });
        label = 116;
        std::string answer;
        answer.reserve(sXML.size() + 2);
        answer.append(sXML).append("\r\n");
        return answer;
      }
    }
    return executeOnDocument(oCtx, sApplication, sXML, sSQLName, sXPath, label).xml();
  });
}

void SetupListValues(const Node& oNode, const CatalogCommand& oCommand) {
  int label = 100;
  withErrorSource(kSetupListValues, kBlankSeparator, label, [&] {
    for (const CatalogParameter& p : oCommand.Parameters()) {
      label = 102;
      const std::string& name = p.Name();
      size_t at = name.find(kListValue);
      if (at == std::string::npos) continue;
      label = 104;
      // The list path is what stands before the "/" in front of "@ListValue".
      if (at == 0) throw ComError(platform::com::vb::kInvalidProcedureCall);
      std::string listPath = name.substr(0, at - 1);
      label = 106;
      if (!listPath.empty() && listPath.back() == '/') {
        label = 108;
        listPath.pop_back();
      }
      label = 110;
      Node list = oNode.selectSingleNode(listPath);
      label = 112;
      if (!list) continue;
      label = 114;
      std::string joined;
      label = 116;
      for (Node child = list.firstChild(); child; child = child.nextSibling()) {
        label = 118;
        if (child.nodeType() != NodeType::Element) continue;
        label = 120;
        std::string text = modXML::GetNodeValue(child, "text()");
        if (text.empty()) continue;
        label = 122;
        joined += text;
        joined += ',';
      }
      label = 124;
      if (!joined.empty()) {
        label = 126;
        joined.pop_back();
        modXML::AddAttribute(list, kListValueAttribute, joined);
      }
    }
  });
}

void SetReturnParameters(const Node& oNode, const std::vector<CatalogParameter>& oParameters) {
  int label = 100;
  withErrorSource(kSetReturnParameters, kBlankSeparator, label, [&] {
    for (const CatalogParameter& p : oParameters) {
      label = 102;
      if (p.Direction() < platform::db::adParamOutput || p.Direction() > platform::db::adParamReturnValue) continue;
      label = 104;
      Node target = oNode.selectSingleNode(p.Name());
      label = 106;
      if (!target) continue;
      label = 108;
      if (p.Value().isNull()) throw ComError(platform::com::vb::kInvalidUseOfNull);
      modXML::SetTextNode(target, platform::db::rowsetValueText(p.Value()));
    }
  });
}

std::shared_ptr<platform::db::Command> GetCommand(std::string_view sApplication, std::string_view sSQLName) {
  int label = 100;
  Context context;
  try {
    return withErrorSource(kGetCommand, kBlankSeparator, label, [&] {
      context = platform::com::GetObjectContext();
      label = 102;
      auto catalog = GetSQLCatalog(sApplication);
      label = 104;
      auto command = catalog->Command(sSQLName);
      label = 106;
      ConnectionPtr connection = GetConnection(context, sApplication);
      label = 108;
      auto result = CatalogExecutor::ForThread().CreateCommand(*command, connection);
      label = 112;
      if (context) context->SetComplete();
      return result;
    });
  } catch (...) {
    if (context) context->SetAbort();
    throw;
  }
}

RSDocument ConvertRSToXML(const platform::db::Recordset& oRS) {
  int label = 100;
  return withErrorSource(kConvertRSToXML, kBlankSeparator, label, [&] {
    RSDocument doc = RSDocument::create();
    label = 102;
    SaveRowsetInto(oRS.CurrentResult(), doc);
    label = 104;
    return doc;
  });
}

void AppendRSDataXML(const platform::db::Recordset& oRS, std::string& out) {
  int label = 100;
  withErrorSource(kConvertRSToXML, kBlankSeparator, label, [&] {
    label = 102;
    AppendMovedRowsetData(out, oRS.CurrentResult());
  });
}

std::string ConvertRSToXMLText(const platform::db::Recordset& oRS) {
  int label = 100;
  return withErrorSource(kConvertRSToXML, kBlankSeparator, label, [&] {
    label = 102;
    return RowsetText(oRS.CurrentResult());
  });
}

Document TransformRSToXML(const platform::db::Recordset& oRS, std::string_view sXSLFileName,
                          std::string_view sApplication) {
  int label = 100;
  return withErrorSource(kTransformRSToXML, kBlankSeparator, label, [&] {
    Document source = Document::create();
    label = 102;
    Document output = Document::create();
    label = 104;
    SaveRowsetInto(oRS.CurrentResult(), source);
    label = 106;
    Document stylesheet = modMTSApp::GetStylesheet(sXSLFileName, sApplication);
    source.transformNodeToObject(stylesheet, output);
    label = 108;
    return output;
  });
}

}  // namespace dataobjects::modMTSAppDO
