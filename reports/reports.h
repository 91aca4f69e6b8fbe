// Reports: the public class of Tessaly_Reports. RunReport picks one of the five layouts by name, runs it on the
// input XML and writes the PDF file under a name reserved for this call; KillTempReport deletes such a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/object.h"
#include "reports/reports_interfaces.h"

namespace reports {

class Reports : public platform::com::DispatchObject<Reports, IReports> {
 public:
  Reports();

  std::string RunReport(const std::string& sReportName, const std::string& sTempDirectory, const std::string& sXMLIn,
                        const std::string& sErrorLog) override;
  void KillTempReport(const std::string& sReportName) override;

  static const platform::com::DispatchMap<Reports>& dispatchMap();
};

// The path of a new report file: the folder trimmed of blanks with one trailing "\", the report name as passed,
// eight digits drawn from the system's random source and sExtension. The file is created empty, exclusively (a
// name that is taken is drawn again), so no other call gets the same path. A folder that does not exist raises
// 76 (Path not found), one that cannot be written 70 (Permission denied), each naming the folder.
std::string TempFileName(std::string_view sReportName, std::string_view sExtension, std::string_view sTempDirectory);
// The same with the numbers drawn by `draw` (0 to 10,000,000) in place of the random source.
std::string TempFileName(std::string_view sReportName, std::string_view sExtension, std::string_view sTempDirectory,
                         const std::function<int()>& draw);

// Whether a path names a file as RunReport names them: a report name of the table, eight digits, ".pdf".
bool IsReportFileName(std::string_view sPath);

}  // namespace reports
