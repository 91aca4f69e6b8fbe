// DOHelper (Tessaly_DO.DOHelper): the read and write roads of the command procedures on documents it keeps
// between calls: a parameter document that requests are bound from and that receives output values, and a
// results document that collects rowset documents. No transaction attribute of its own: created directly by the
// library it works in its creator's context, through the context given to Init.
#pragma once

#include <memory>
#include <string>

#include "dataobjects/server/tessaly_do_interfaces.h"
#include "dataobjects/sql_catalog.h"
#include "platform/com/object.h"
#include "platform/db/connection.h"
#include "platform/xml/dom.h"

namespace dataobjects {

class DOHelper : public platform::com::DispatchObject<DOHelper, IDOHelper> {
 public:
  DOHelper();

  void Init(const std::shared_ptr<platform::com::ObjectContext>& oCtx, const std::string& sApplication,
            const std::string& sXML) override;
  void SetParamsDoc(const platform::xml::Node& node) override;
  platform::xml::Node ParamsDoc() override;
  void ExecuteMultiple(const std::string& sSQLName, const std::string& sXPathQry) override;
  void Execute(const std::string& sSQLName, const std::string& sXPathQry) override;
  void SetResultsDoc(const platform::xml::Node& node) override;
  platform::xml::Node ResultsDoc() override;
  void OpenRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName) override;
  void AddRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName,
             const std::string& sXPathToParent, const std::string& sXPathToResultsNode) override;
  void MoveNodesToParent(const std::string& sParentLocationXPath, const std::string& sMoveFromXPath,
                         const std::string& sParentXPathToKey, const std::string& sChildXPathToParentKey) override;

  // Late binding: ParamsDoc and ResultsDoc hand out node objects whose default member is their XML text; their
  // setters take such an object or XML text. Init's context argument is an object that lives in a context (that
  // context is used), or nothing (Nothing, Empty, empty text: the context current when the call came in, so the
  // connection joins the caller's transaction); anything else is a type mismatch.
  static const platform::com::DispatchMap<DOHelper>& dispatchMap();
  platform::com::Variant Invoke(std::string_view name, platform::com::InvokeKind kind,
                                std::vector<platform::com::Variant>& args) override;

 private:
  // The steps of Execute and ExecuteMultiple for the given nodes.
  void executeNodes(std::string_view procedure, const std::string& sSQLName, bool all, const std::string& sXPathQry);
  const CatalogObject& catalog() const;

  std::shared_ptr<CatalogObject> catalog_;
  platform::xml::Node params_;
  std::shared_ptr<platform::db::Connection> connection_;
  platform::xml::Node results_;
  std::shared_ptr<platform::com::ObjectContext> context_;
  std::string application_;
  // The context that was current when the running late-bound call came in (before this object's own).
  std::shared_ptr<platform::com::ObjectContext> callerContext_;
};

}  // namespace dataobjects
