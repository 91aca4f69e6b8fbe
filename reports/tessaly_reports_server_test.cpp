// The server as the report pages meet it: registered from the built library, activated by ProgID, and called
// through comcall, the command-line host that stands for the pages.
#include <gtest/gtest.h>

#include "tools/comcall/comcall_process.h"

#include "platform/com/catalog.h"
#include "platform/com/class_registry.h"
#include "reports/reports_interfaces.h"
#include "reports/reports_test_support.h"

namespace reports {
namespace {

using namespace reports::testing;

const std::string kLibrary = std::string(QEL_BIN_DIR) + "/Tessaly_Reports.so";

using ComcallRun = tools::comcall::ProcessRun;
ComcallRun comcall(const std::vector<std::string>& args) { return tools::comcall::runComcall(args); }

TEST(TessalyReportsServer, RegisteredAndCalledByNameThroughComcall) {
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(host("C:\\Temp"));
  ASSERT_EQ(platform::com::registerServerLibrary(kLibrary), 0);
  auto registration = platform::com::lookupClass(kReportsProgId);
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->clsid, kReportsClsid);
  EXPECT_EQ(platform::com::catalog::declaredAttribute(kReportsClsid),
            platform::com::TransactionAttribute::NotSupported);

  ComcallRun made = comcall({kReportsProgId, "RunReport", "mos", "C:\\Temp", fixture("mos.xml"), "C:\\Temp\\r.log"});
  ASSERT_EQ(made.code, 0) << made.out;
  const std::string pdf = made.out.substr(0, made.out.find('\n'));
  EXPECT_EQ(pdf.rfind("C:\\Temp\\mos", 0), 0u);
  EXPECT_NE(run("pdftotext '" + host(pdf).string() + "' -").find("HILL, HAL"), std::string::npos);
  ComcallRun killed = comcall({kReportsProgId, "KillTempReport", pdf});
  EXPECT_EQ(killed.code, 0) << killed.out;
  EXPECT_FALSE(std::filesystem::exists(host(pdf)));

  ComcallRun undefined = comcall({kReportsProgId, "RunReport", "foo", "C:\\Temp", "<x/>", ""});
  EXPECT_EQ(undefined.code, 1);
  EXPECT_NE(undefined.out.find("Number: -2147221504 (0x80040000)"), std::string::npos) << undefined.out;
  EXPECT_NE(undefined.out.find("Source: *Reports.RunReport - Tessaly_Reports 100"), std::string::npos)
      << undefined.out;
  EXPECT_NE(undefined.out.find("Description: Undefined report: foo"), std::string::npos) << undefined.out;
}

}  // namespace
}  // namespace reports
