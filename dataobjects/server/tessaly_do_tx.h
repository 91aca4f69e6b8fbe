// TessalyDOTx: the transactional data object (Tessaly_DO.TessalyDOTx, transaction required). Stateless; each
// method runs one catalog command of "Tessaly" once per node that a path selects in the request, on one
// connection, and returns the request with the output values written in. A failure votes abort, which rolls
// back everything the call (and its transaction) wrote.
#pragma once

#include <string>
#include <string_view>

#include "dataobjects/server/tessaly_do_interfaces.h"
#include "platform/com/object.h"

namespace dataobjects {

class TessalyDOTx : public platform::com::DispatchObject<TessalyDOTx, ITessalyDOTx> {
 public:
  TessalyDOTx();

  // Updates the soldier's own row (the first at Soldier/rs:data/z:row) and returns sXML exactly as received.
  std::string NonMOSQForSoldierUPD(const std::string& sXML) override;
  std::string CreateMOSPAR(const std::string& sXMLIn) override;
  std::string Execute(const std::string& sXMLIn, const std::string& sSQLStatement,
                      const std::string& sXPathQuery) override;
  std::string NewImportBatch(const std::string& sXMLIn) override;
  std::string ATRRSQualifiedUPD(const std::string& sXMLIn) override;
  std::string CreateMOSConversionPAR(const std::string& sXMLIn) override;

  static const platform::com::DispatchMap<TessalyDOTx>& dispatchMap();

 private:
  std::string perNode(std::string_view method, const std::string& sXMLIn, std::string_view command,
                      std::string_view path);
};

}  // namespace dataobjects
