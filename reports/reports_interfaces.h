// The COM class of Tessaly_Reports as its callers see it: Tessaly_Reports.Reports, a plain in-process class (no
// COM+ attribute, no object context, no votes). Both methods are also reachable by name through IDispatch.
//
//   auto reports = query<IReports>(platform::com::CreateObject(kReportsProgId));
//   std::string pdf = reports->RunReport("NCOES", "C:\\Temp", xml, "C:\\Temp\\reports.log");
//   reports->KillTempReport(pdf);
#pragma once

#include <string>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace reports {

inline constexpr const char* kProjectName = "Tessaly_Reports";
inline constexpr const char* kReportsProgId = "Tessaly_Reports.Reports";
inline constexpr platform::com::Guid kReportsClsid =
    platform::com::Guid::literal("{9C1DDD60-2F04-4BBC-8774-315BE168C65D}");

class IReports : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{5D7F0C2A-93B4-4E61-A8D2-7C1E4B96F305}");
  // Writes the named report of sXMLIn as a PDF file into sTempDirectory and returns its path; engine errors go
  // to the log sErrorLog.
  virtual std::string RunReport(const std::string& sReportName, const std::string& sTempDirectory,
                                const std::string& sXMLIn, const std::string& sErrorLog) = 0;
  // Deletes a PDF file that RunReport wrote (the argument is its path).
  virtual void KillTempReport(const std::string& sReportName) = 0;

 protected:
  ~IReports() = default;
};

}  // namespace reports
