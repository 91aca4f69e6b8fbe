// TessalyDO: the read data object (Tessaly_DO.TessalyDO, transaction supported). Stateless; every method runs
// named catalog commands of the application "Tessaly" (the SIDPERS summary: "TessalySIDPERS") in the method
// frame of method_frame.h and returns rowset XML or a document assembled from rowset documents.
#pragma once

#include <string>
#include <string_view>

#include "dataobjects/server/tessaly_do_interfaces.h"
#include "platform/com/object.h"
#include "platform/xml/dom.h"

namespace dataobjects {

class TessalyDO : public platform::com::DispatchObject<TessalyDO, ITessalyDO> {
 public:
  TessalyDO();

  std::string NonMOSQSEL(const std::string& sXMLIn) override;
  std::string NonMOSQSummarySEL(const std::string& sXMLIn) override;
  std::string MOSQSummarySEL(const std::string& sXMLIn) override;
  std::string NonMOSQTrackingSEL(const std::string& sXMLIn) override;
  // The Soldier document: the soldier's rows, then eighteen named result sets.
  std::string NonMOSQSoldierSEL(const std::string& sXMLIn) override;
  // Qualified soldier rows, each with its PARs and orders.
  std::string ATRRSQualifiedSEL(const std::string& sXMLIn) override;
  // The ATRRS document: eleven named result sets.
  std::string ATRRSSEL(const std::string& sXMLIn) override;
  std::string TrainingPlansSEL(const std::string& sXMLIn) override;
  std::string ATRRSByOrgSEL(const std::string& sXMLIn) override;
  // Soldier rows of a MOS; with IncludeMOSOrdersAndPARs="1" on the request element, with PARs and orders.
  std::string MOSSEL(const std::string& sXMLIn) override;
  std::string MOSPARSForSoldiers(const std::string& sCommaDelimitedSSNList) override;
  std::string MOSOrdersForSoldiers(const std::string& sCommaDelimitedSSNList) override;
  std::string ATRRSViewSEL(const std::string& sXMLIn) override;
  std::string NCOESSEL(const std::string& sXMLIn) override;

  static const platform::com::DispatchMap<TessalyDO>& dispatchMap();

 private:
  // The methods as the class calls them on itself: the full frame with its votes, but no new call scope (a
  // call on itself does not end the object's activation).
  std::string singleQuery(std::string_view method, std::string_view application, std::string_view command,
                          std::string_view node, const std::string& sXMLIn);
  std::string ssnQuery(std::string_view method, std::string_view command, const std::string& list, bool checkCount);
  std::string multiSetDocument(std::string_view method, const std::string& sXMLIn);
  // Adds the PARs and Orders children to the soldier rows of the document (in place).
  void AddMOSPARsAndOrders(const platform::xml::Document& oDoc);
};

}  // namespace dataobjects
