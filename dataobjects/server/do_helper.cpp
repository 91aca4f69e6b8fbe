#include "dataobjects/server/do_helper.h"

#include <utility>

#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/server/server_texts.h"
#include "dataobjects/server/xml_node_object.h"
#include "dataobjects/shared/mod_xml.h"

namespace dataobjects {

using platform::com::ComError;
using platform::com::MethodCall;
using platform::com::withErrorSource;
using platform::xml::Document;
using platform::xml::Node;

namespace {
constexpr std::string_view kSep = platform::com::kBlankSeparator;
}

DOHelper::DOHelper() { setProject(std::string(kLibraryName)); }

const CatalogObject& DOHelper::catalog() const {
  if (!catalog_) throw ComError(platform::com::vb::kObjectNotSet);
  return *catalog_;
}

void DOHelper::Init(const std::shared_ptr<platform::com::ObjectContext>& oCtx, const std::string& sApplication,
                    const std::string& sXML) {
  MethodCall call(*this);
  int label = 100;
  withErrorSource("DOHelper.Init", kSep, label, [&] {
    std::shared_ptr<CatalogObject> catalog = modMTSAppDO::GetSQLCatalog(sApplication);
    catalog_ = catalog;
    label = 102;
    connection_ = modMTSAppDO::GetConnection(oCtx, sApplication);
    label = 104;
    context_ = oCtx;
    label = 106;
    application_ = sApplication;
    label = 108;
    if (!sXML.empty()) {
      label = 110;
      params_ = modXML::CreateXMLDoc(sXML);
    }
  });
}

void DOHelper::SetParamsDoc(const Node& node) {
  MethodCall call(*this);
  int label = 100;
  withErrorSource("DOHelper.Doc", kSep, label, [&] { params_ = node; });
}

Node DOHelper::ParamsDoc() {
  MethodCall call(*this);
  int label = 100;
  return withErrorSource("DOHelper.Doc", kSep, label, [&] { return params_; });
}

void DOHelper::SetResultsDoc(const Node& node) {
  MethodCall call(*this);
  int label = 100;
  withErrorSource("DOHelper.ResultsDoc", kSep, label, [&] { results_ = node; });
}

Node DOHelper::ResultsDoc() {
  MethodCall call(*this);
  int label = 100;
  return withErrorSource("DOHelper.ResultsDoc", kSep, label, [&] { return results_; });
}

void DOHelper::executeNodes(std::string_view procedure, const std::string& sSQLName, bool all,
                            const std::string& sXPathQry) {
  int label = 100;
  withErrorSource(procedure, kSep, label, [&] {
    std::shared_ptr<CatalogCommand> command = catalog().Command(sSQLName);
    label = 102;
    std::vector<Node> nodes;
    if (all) {
      for (const Node& n : params_.selectNodes(sXPathQry)) nodes.push_back(n);
    } else {
      nodes.push_back(params_.selectSingleNode(sXPathQry));  // Nothing when the path selects none
    }
    for (const Node& node : nodes) {
      label = 104;
      modMTSAppDO::SetupListValues(node, *command);
      label = 106;
      CatalogExecutor::ForThread().Execute(*command, connection_, node);
      label = 108;
      modMTSAppDO::SetReturnParameters(node, command->Parameters());
    }
  });
}

void DOHelper::ExecuteMultiple(const std::string& sSQLName, const std::string& sXPathQry) {
  MethodCall call(*this);
  executeNodes("DOHelper.ExecuteMultiple", sSQLName, true, sXPathQry);
}

void DOHelper::Execute(const std::string& sSQLName, const std::string& sXPathQry) {
  MethodCall call(*this);
  executeNodes("DOHelper.Execute", sSQLName, false, sXPathQry);
}

void DOHelper::OpenRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName) {
  MethodCall call(*this);
  int label = 100;
  withErrorSource("DOHelper.OpenRS", kSep, label, [&] {
    std::shared_ptr<CatalogCommand> command = catalog().Command(sSQLName);
    label = 102;
    // A recordset on a connection of its own, not the kept one.
    modMTSAppDO::ActiveRecordset rs = modMTSAppDO::GetRecordset(context_, application_);
    label = 104;
    modMTSAppDO::SetupListValues(params_.selectSingleNode(sXPathQry), *command);
    label = 106;
    CatalogExecutor::ForThread().OpenRecordset(*command, *rs.recordset, rs.connection,
                                               params_.selectSingleNode(sXPathQry));
    label = 108;
    if (sXSLFileName.empty()) {
      label = 112;
      Document doc = Document::create();
      label = 114;
      SaveRowsetInto(rs.recordset->CurrentResult(), doc);
      results_ = doc;
    } else {
      label = 110;
      results_ = modMTSAppDO::TransformRSToXML(*rs.recordset, sXSLFileName, application_);
    }
  });
}

void DOHelper::AddRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName,
                     const std::string& sXPathToParent, const std::string& sXPathToResultsNode) {
  MethodCall call(*this);
  int label = 100;
  Node remembered = results_;
  try {
    withErrorSource("DOHelper.AddRS", kSep, label, [&] {
      label = 102;
      OpenRS(sSQLName, sXPathQry, sXSLFileName);
      label = 104;
      Node added = results_;
      label = 106;
      results_ = remembered;
      label = 108;
      Node parent = results_.selectSingleNode(sXPathToParent);
      parent.appendChild(added.selectSingleNode(sXPathToResultsNode));
    });
  } catch (...) {
    results_ = remembered;  // a failed read or graft leaves the results document as it was
    throw;
  }
}

void DOHelper::MoveNodesToParent(const std::string& sParentLocationXPath, const std::string& sMoveFromXPath,
                                 const std::string& sParentXPathToKey, const std::string& sChildXPathToParentKey) {
  MethodCall call(*this);
  int label = 100;
  withErrorSource("DOHelper.MoveNodesToParent", kSep, label, [&] {
    platform::xml::NodeList parents = results_.selectNodes(sParentLocationXPath);
    label = 102;
    platform::xml::NodeList moving = results_.selectNodes(sMoveFromXPath);
    label = 104;
    for (const Node& node : moving) {
      label = 106;
      const std::string key = modXML::GetNodeValue(node, sChildXPathToParentKey);
      Node match;
      for (const Node& candidate : parents) {
        label = 108;
        label = 110;
        if (modXML::GetNodeValue(candidate, sParentXPathToKey) == key) {
          match = candidate;
          break;
        }
      }
      label = 112;
      if (!match) {
        label = 114;
        throw ComError(texts::kUserError, std::string(kLibraryName),
                       std::string(texts::kParentNotFound) + key + "\r\nsParentLocationXPath: " +
                           sParentLocationXPath + "\r\nsMoveFromXPath: " + sMoveFromXPath +
                           "\r\nsParentXPathToKey: " + sParentXPathToKey +
                           "\r\nsChildXPathToParentKey: " + sChildXPathToParentKey + "\r\n" + results_.xml());
      }
      label = 116;
      match.appendChild(node.cloneNode(true));
    }
  });
}

platform::com::Variant DOHelper::Invoke(std::string_view name, platform::com::InvokeKind kind,
                                        std::vector<platform::com::Variant>& args) {
  // Taken before the call makes this object's own context current; restored for a nested call.
  std::shared_ptr<platform::com::ObjectContext> outer = std::exchange(callerContext_, platform::com::GetObjectContext());
  struct Restore {
    DOHelper& self;
    std::shared_ptr<platform::com::ObjectContext> outer;
    ~Restore() { self.callerContext_ = std::move(outer); }
  } restore{*this, std::move(outer)};
  return DispatchObject::Invoke(name, kind, args);
}

namespace {

// The context a late-bound Init was given: that of an object that lives in one, or the caller's for nothing.
std::shared_ptr<platform::com::ObjectContext> ContextArgument(const platform::com::Variant& v,
                                                              const std::shared_ptr<platform::com::ObjectContext>& caller) {
  if (v.isObject()) {
    const platform::com::ComPtr<platform::com::IUnknown> object = v.object();
    if (!object) return caller;  // Nothing
    const auto host = platform::com::query<platform::com::IObjectContextHost>(object.get());
    if (!host) throw ComError(platform::com::vb::kTypeMismatch);
    const auto context = host->objectContext();
    return context ? context : caller;
  }
  if (v.isEmpty() || v.isNull() || (v.type() == platform::com::VarType::String && platform::com::CStr(v).empty()))
    return caller;
  throw ComError(platform::com::vb::kTypeMismatch);
}

}  // namespace

const platform::com::DispatchMap<DOHelper>& DOHelper::dispatchMap() {
  using platform::com::argument;
  using platform::com::CStr;
  using platform::com::Variant;
  using Args = std::vector<Variant>;
  static const auto map =
      platform::com::DispatchMap<DOHelper>()
          .method("Init",
                  [](DOHelper& h, Args& a) {
                    h.Init(ContextArgument(argument(a, 0), h.callerContext_), CStr(argument(a, 1)),
                           CStr(argument(a, 2)));
                    return Variant();
                  })
          .getter("ParamsDoc", [](DOHelper& h, Args&) { return NodeObject(h.ParamsDoc()); })
          .setter("ParamsDoc",
                  [](DOHelper& h, Args& a) {
                    h.SetParamsDoc(NodeOfVariant(argument(a, 0)));
                    return Variant();
                  })
          .method("ExecuteMultiple",
                  [](DOHelper& h, Args& a) {
                    h.ExecuteMultiple(CStr(argument(a, 0)), CStr(argument(a, 1)));
                    return Variant();
                  })
          .method("Execute",
                  [](DOHelper& h, Args& a) {
                    h.Execute(CStr(argument(a, 0)), CStr(argument(a, 1)));
                    return Variant();
                  })
          .getter("ResultsDoc", [](DOHelper& h, Args&) { return NodeObject(h.ResultsDoc()); })
          .setter("ResultsDoc",
                  [](DOHelper& h, Args& a) {
                    h.SetResultsDoc(NodeOfVariant(argument(a, 0)));
                    return Variant();
                  })
          .method("OpenRS",
                  [](DOHelper& h, Args& a) {
                    h.OpenRS(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)));
                    return Variant();
                  })
          .method("AddRS",
                  [](DOHelper& h, Args& a) {
                    h.AddRS(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)), CStr(argument(a, 3)),
                            CStr(argument(a, 4)));
                    return Variant();
                  })
          .method("MoveNodesToParent", [](DOHelper& h, Args& a) {
            h.MoveNodesToParent(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2)),
                                CStr(argument(a, 3)));
            return Variant();
          });
  return map;
}

}  // namespace dataobjects
