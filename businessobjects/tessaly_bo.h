// TessalyBO: the read facade (Tessaly_BO.TessalyBO, transaction supported). Stateless; each method checks what
// its table asks, builds the data object's request with the DOM, calls Tessaly_DO.TessalyDO and shapes the
// answer: passed through, PAR defaults added, rows hung under the session user's organisation tree, or turned
// into spreadsheet text. Errors vote abort and chain "*TessalyBO.<method> - <old source> <step>".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "businessobjects/tessaly_bo_interfaces.h"
#include "dataobjects/server/tessaly_do_interfaces.h"
#include "platform/com/object.h"

namespace businessobjects {

class TessalyBO : public platform::com::DispatchObject<TessalyBO, ITessalyBO> {
 public:
  TessalyBO();

  std::string NonMOSQSel(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NonMOSQForUnit(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC) override;
  std::string NonMOSQSummary(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NonMOSQSummaryForUnit(const std::string& sSessionKey, const std::string& sUPC,
                                    const std::string& sMPC) override;
  std::string MOSQSummary(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NonMOSQForSoldier(const std::string& sSessionKey, const std::string& sSoldierID) override;
  std::string ATRRSMOSList(const std::string& sSessionKey) override;
  std::string ATRRSForUnit(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC) override;
  std::string IncompleteActionPlans(const std::string& sSessionKey, const std::string& sUPC,
                                    const std::string& sMPC) override;
  std::string ActionPlans(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC) override;
  std::string ActionPlansByOrg(const std::string& sSessionKey, const std::string& sUPC, const std::string& sMPC,
                               bool bIncompleteOnly) override;
  std::string ATRRSForUnitAndBelow(const std::string& sSessionKey, const std::string& sUPC,
                                   const std::string& sMPC) override;
  std::string SoldierMOSList(const std::string& sSessionKey, const std::string& sMOS, const std::string& sUPC,
                             const std::string& sIncludeDMOS, const std::string& sIncludeRecordsWithPARs) override;
  std::string SoldierMOSListAsExcel(const std::string& sSessionKey, const std::string& sMOS, const std::string& sUPC,
                                    const std::string& sIncludeDMOS) override;
  std::string MOSSEL(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string MOSSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string ATRRSViewSEL(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NCOESSEL(const std::string& sSessionKey, const std::string& sXMLIn) override;
  std::string NCOESSELAsExcel(const std::string& sSessionKey, const std::string& sXMLIn) override;

  static const platform::com::DispatchMap<TessalyBO>& dispatchMap();

 private:
  platform::com::ComPtr<dataobjects::ITessalyDO> DataObj();
  // The login-stamped request of ATRRSViewSEL and NCOESSEL: sXMLIn (or `empty` when it is empty) with Login set on
  // its first node, sent to `read`.
  std::string loginRequest(const std::string& method, const std::string& sSessionKey, const std::string& sXMLIn,
                           const char* empty, std::string (dataobjects::ITessalyDO::*read)(const std::string&));
  ITessalyBO& self() { return *this; }
};

// The text of one element with attributes, written through the DOM (values escaped).
std::string elementText(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes);

// The date and time as EffectiveDate carries it: the VB default conversion of a Date in the English (United States)
// locale, "M/D/YYYY h:mm:ss AM" (CStr of a Date).
std::string effectiveDateText();

}  // namespace businessobjects
