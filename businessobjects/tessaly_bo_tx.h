// TessalyBOTx: the transactional business object (Tessaly_BO.TessalyBOTx, transaction required). Stateless; each
// method checks the caller's role, stores the PAR defaults it was sent, stamps the login and hands the request to
// Tessaly_DO.TessalyDOTx, imports ATRRS export files, or compares the SIDPERS rows with the tracked ones. Every
// data object joins the call's transaction; a failure votes abort, which rolls back everything the call wrote,
// and chains "*TessalyBOTx.<method> - <old source> <step>".
#pragma once

#include <string>

#include "businessobjects/tessaly_bo_interfaces.h"
#include "dataobjects/server/tessaly_do_interfaces.h"
#include "platform/com/object.h"

namespace businessobjects {

class TessalyBOTx : public platform::com::DispatchObject<TessalyBOTx, ITessalyBOTx> {
 public:
  TessalyBOTx();

  std::string RefreshNonMOSQFromSIDPERS(const std::string& sSessionKey) override;
  std::string CreateMOSPARs(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NonMOSQForSoldierUPD(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string ImportATRRSFiles(const std::string& sSessionKey, const std::string& sCommaDelimitedFileList,
                               const std::string& sCommaDelimitedDestinationList) override;
  std::string ImportFile(const std::string& sSessionKey, const std::string& sFileName,
                         const std::string& sDestination) override;
  std::string UpdateATRRSQualified(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string CreateMOSConversionPARs(const std::string& sSessionKey, const std::string& sXMLIn) override;

  static const platform::com::DispatchMap<TessalyBOTx>& dispatchMap();

 private:
  platform::com::ComPtr<dataobjects::ITessalyDO> DataObj();
  platform::com::ComPtr<dataobjects::ITessalyDOTx> DataObjTx();
  ITessalyBOTx& self() { return *this; }
};

// The SIDPERS refresh's pairing: each row of `sidpers` takes the first untaken row of `tracked` with the same SSN
// (exact text; a row without SSN pairs only with one whose SSN is present and empty). Returns the rowset documents
// of the unpaired rows of each side (new, completed).
std::pair<platform::xml::Document, platform::xml::Document> PairBySSN(const platform::xml::Document& sidpers,
                                                                      const platform::xml::Document& tracked);

}  // namespace businessobjects
