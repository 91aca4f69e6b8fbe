// The COM classes of Tessaly_BO as the web pages see them: identities and the default dual interfaces
// (_TessalyBO and _TessalyBOTx in the type library; C++ names them ITessalyBO and ITessalyBOTx), methods in
// slot order. Every method is also reachable by name through IDispatch (tools/comcall).
#pragma once

#include <string>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace businessobjects {

inline constexpr const char* kLibraryName = "Tessaly_BO";
inline constexpr platform::com::Guid kTypeLibraryId =
    platform::com::Guid::literal("{C4CE4795-3EE1-4CAA-ADF8-419FC81A85EA}");
inline constexpr const char* kTypeLibraryHelp = "Marrowby Tessaly Business Objects";

inline constexpr const char* kTessalyBOProgId = "Tessaly_BO.TessalyBO";
inline constexpr platform::com::Guid kTessalyBOClsid =
    platform::com::Guid::literal("{2CAA4673-DE2D-4DD8-B84F-ADC5EC3BEE8E}");
inline constexpr const char* kTessalyBOTxProgId = "Tessaly_BO.TessalyBOTx";
inline constexpr platform::com::Guid kTessalyBOTxClsid =
    platform::com::Guid::literal("{2A9D00F0-7ACC-4A69-9980-3206673C2415}");

// The read facade (transaction supported).
class ITessalyBO : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{F1103B6B-9F3E-4DBE-96EB-4181407DD915}");
  virtual std::string NonMOSQSel(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                     const std::string& sMPC) = 0;
  virtual std::string NonMOSQSummary(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQSummaryForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                            const std::string& sMPC) = 0;
  virtual std::string MOSQSummary(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQForSoldier(const std::string& sSessionKey, const std::string& sSoldierID) = 0;
  virtual std::string ATRRSMOSList(const std::string& sSessionKey) = 0;
  virtual std::string ATRRSForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                   const std::string& sMPC) = 0;
  virtual std::string IncompleteActionPlans(const std::string& sSessionKey, const std::string& sUPC,
                                            const std::string& sMPC) = 0;
  virtual std::string ActionPlans(const std::string& sSessionKey, const std::string& sUPC,
                                  const std::string& sMPC) = 0;
  virtual std::string ActionPlansByOrg(const std::string& sSessionKey, const std::string& sUPC,
                                       const std::string& sMPC, bool bIncompleteOnly) = 0;
  virtual std::string ATRRSForUnitAndBelow(const std::string& sSessionKey, const std::string& sUPC,
                                           const std::string& sMPC) = 0;
  // Optional in the type library: sIncludeDMOS and sIncludeRecordsWithPARs default to "1".
  virtual std::string SoldierMOSList(const std::string& sSessionKey, const std::string& sMOS, const std::string& sUPC,
                                     const std::string& sIncludeDMOS, const std::string& sIncludeRecordsWithPARs) = 0;
  virtual std::string SoldierMOSListAsExcel(const std::string& sSessionKey, const std::string& sMOS,
                                            const std::string& sUPC, const std::string& sIncludeDMOS) = 0;
  virtual std::string MOSSEL(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string MOSSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string ATRRSViewSEL(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NCOESSEL(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NCOESSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) = 0;

 protected:
  ~ITessalyBO() = default;
};

// The transactional business object (transaction required).
class ITessalyBOTx : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{76C04897-84D5-499D-AA2F-02AD23824C38}");
  virtual std::string RefreshNonMOSQFromSIDPERS(const std::string& sSessionKey) = 0;
  virtual std::string CreateMOSPARs(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string NonMOSQForSoldierUPD(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string ImportATRRSFiles(const std::string& sSessionKey, const std::string& sCommaDelimitedFileList,
                                       const std::string& sCommaDelimitedDestinationList) = 0;
  virtual std::string ImportFile(const std::string& sSessionKey, const std::string& sFileName,
                                 const std::string& sDestination) = 0;
  virtual std::string UpdateATRRSQualified(const std::string& sSessionKey, const std::string& sXMLIn) = 0;
  virtual std::string CreateMOSConversionPARs(const std::string& sSessionKey, const std::string& sXMLIn) = 0;

 protected:
  ~ITessalyBOTx() = default;
};

}  // namespace businessobjects
