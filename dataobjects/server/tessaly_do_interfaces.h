// The COM classes of Tessaly_DO as their callers see them: identities and the default dual interfaces
// (_TessalyDO, _TessalyDOTx and _DOHelper in the type library; C++ names them ITessalyDO, ITessalyDOTx and
// IDOHelper). Every method is also reachable by name through IDispatch.
//
//   auto data = query<ITessalyDO>(ctx->CreateInstance(kTessalyDOProgId));
//   std::string soldier = data->NonMOSQSoldierSEL("<NonMOSQSoldier SoldierID=\"12\"/>");
//
// A failure is raised as platform::com::ComError with the number, source and description of the error.
#pragma once

#include <memory>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/object_context.h"
#include "platform/com/variant.h"
#include "platform/xml/dom.h"

namespace dataobjects {

inline constexpr platform::com::Guid kTypeLibraryId =
    platform::com::Guid::literal("{0AFC553C-3DDF-4116-88F9-30F9C6956D95}");
inline constexpr const char* kTypeLibraryHelp = "Marrowby Tessaly Data Objects";

inline constexpr const char* kTessalyDOProgId = "Tessaly_DO.TessalyDO";
inline constexpr platform::com::Guid kTessalyDOClsid =
    platform::com::Guid::literal("{B2AC62DC-9D7B-40F8-98EF-D50E5370169C}");
inline constexpr const char* kTessalyDOTxProgId = "Tessaly_DO.TessalyDOTx";
inline constexpr platform::com::Guid kTessalyDOTxClsid =
    platform::com::Guid::literal("{9BCEBC06-257E-49E1-B569-5293AD2FBA8B}");
inline constexpr const char* kDOHelperProgId = "Tessaly_DO.DOHelper";
inline constexpr platform::com::Guid kDOHelperClsid =
    platform::com::Guid::literal("{9FDD44DC-7AA8-43DD-B699-CB896CF3249F}");

// The read data object: each method takes one request text and returns text. Transaction supported.
class ITessalyDO : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{C7008A88-02D9-4789-BD38-9E964BF96DE8}");
  virtual std::string NonMOSQSEL(const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQSummarySEL(const std::string& sXMLIn) = 0;
  virtual std::string MOSQSummarySEL(const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQTrackingSEL(const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQSoldierSEL(const std::string& sXMLIn) = 0;
  virtual std::string ATRRSQualifiedSEL(const std::string& sXMLIn) = 0;
  virtual std::string ATRRSSEL(const std::string& sXMLIn) = 0;
  virtual std::string TrainingPlansSEL(const std::string& sXMLIn) = 0;
  virtual std::string ATRRSByOrgSEL(const std::string& sXMLIn) = 0;
  virtual std::string MOSSEL(const std::string& sXMLIn) = 0;
  virtual std::string MOSPARSForSoldiers(const std::string& sCommaDelimitedSSNList) = 0;
  virtual std::string MOSOrdersForSoldiers(const std::string& sCommaDelimitedSSNList) = 0;
  virtual std::string ATRRSViewSEL(const std::string& sXMLIn) = 0;
  virtual std::string NCOESSEL(const std::string& sXMLIn) = 0;

 protected:
  ~ITessalyDO() = default;
};

// The transactional data object: runs a catalog command once per selected node. Transaction required.
class ITessalyDOTx : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{E718DE84-6AD0-42EF-92E0-2FC152F81322}");
  virtual std::string NonMOSQForSoldierUPD(const std::string& sXML) = 0;
  virtual std::string CreateMOSPAR(const std::string& sXMLIn) = 0;
  virtual std::string Execute(const std::string& sXMLIn, const std::string& sSQLStatement,
                              const std::string& sXPathQuery) = 0;
  virtual std::string NewImportBatch(const std::string& sXMLIn) = 0;
  virtual std::string ATRRSQualifiedUPD(const std::string& sXMLIn) = 0;
  virtual std::string CreateMOSConversionPAR(const std::string& sXMLIn) = 0;

 protected:
  ~ITessalyDOTx() = default;
};

// The data-access helper: keeps a parameter document and a results document between calls.
class IDOHelper : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{5E518A3D-B94D-48A4-9786-FDC3BBB3F338}");
  // oCtx may be none (a connection outside any transaction).
  virtual void Init(const std::shared_ptr<platform::com::ObjectContext>& oCtx, const std::string& sApplication,
                    const std::string& sXML) = 0;
  virtual void SetParamsDoc(const platform::xml::Node& node) = 0;
  virtual platform::xml::Node ParamsDoc() = 0;
  virtual void ExecuteMultiple(const std::string& sSQLName, const std::string& sXPathQry) = 0;
  virtual void Execute(const std::string& sSQLName, const std::string& sXPathQry) = 0;
  virtual void SetResultsDoc(const platform::xml::Node& node) = 0;
  virtual platform::xml::Node ResultsDoc() = 0;
  virtual void OpenRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName) = 0;
  virtual void AddRS(const std::string& sSQLName, const std::string& sXPathQry, const std::string& sXSLFileName,
                     const std::string& sXPathToParent, const std::string& sXPathToResultsNode) = 0;
  virtual void MoveNodesToParent(const std::string& sParentLocationXPath, const std::string& sMoveFromXPath,
                                 const std::string& sParentXPathToKey, const std::string& sChildXPathToParentKey) = 0;

 protected:
  ~IDOHelper() = default;
};

}  // namespace dataobjects
