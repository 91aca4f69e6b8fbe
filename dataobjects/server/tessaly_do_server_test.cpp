// The server as its callers meet it: registered into the machine's registry from the built library, activated by
// ProgID, and called through comcall, the command-line host that stands for the web pages.
#include <gtest/gtest.h>

#include "tools/comcall/comcall_process.h"

#include "dataobjects/server/tessaly_do_interfaces.h"
#include "dataobjects/testing/data_tier_test.h"
#include "platform/com/activation.h"
#include "platform/com/catalog.h"
#include "platform/com/class_registry.h"
#include "platform/com/object_context.h"
#include "platform/com/registry_access.h"
#include "platform/com/type_library.h"

namespace dataobjects {
namespace {

using platform::com::TransactionAttribute;

const std::string kLibrary = std::string(QEL_BIN_DIR) + "/Tessaly_DO.so";

using ComcallRun = tools::comcall::ProcessRun;
ComcallRun comcall(const std::vector<std::string>& args) { return tools::comcall::runComcall(args); }

class RegisteredServer : public testing::DataTierTest {
 protected:
  void SetUp() override {
    DataTierTest::SetUp();
    ASSERT_EQ(platform::com::registerServerLibrary(kLibrary), 0);
  }
};

TEST_F(RegisteredServer, SelfRegistrationWritesTheThreeClasses) {
  struct Case {
    const char* progId;
    platform::com::Guid clsid;
    TransactionAttribute attribute;
  } cases[] = {
      {kTessalyDOProgId, kTessalyDOClsid, TransactionAttribute::Supported},
      {kTessalyDOTxProgId, kTessalyDOTxClsid, TransactionAttribute::Required},
      {kDOHelperProgId, kDOHelperClsid, TransactionAttribute::NotSupported},
  };
  for (const Case& c : cases) {
    auto registration = platform::com::lookupClass(c.progId);
    ASSERT_TRUE(registration) << c.progId;
    EXPECT_EQ(registration->clsid, c.clsid);
    EXPECT_EQ(registration->threadingModel, "Apartment");
    EXPECT_EQ(registration->serverPath, kLibrary);
    EXPECT_EQ(platform::com::catalog::declaredAttribute(c.clsid), c.attribute);
  }
  // Activation by ProgID hands out the typed interfaces.
  auto data = platform::com::CreateObjectAs<ITessalyDO>(kTessalyDOProgId);
  EXPECT_EQ(rows(parse(data->NonMOSQSEL("<NonMOSQ/>"))), 7u);
  EXPECT_TRUE(platform::com::CreateObjectAs<ITessalyDOTx>(kTessalyDOTxProgId));
  EXPECT_TRUE(platform::com::CreateObjectAs<IDOHelper>(kDOHelperProgId));
  // The library's type library: registered with the library as its file, and named by each class.
  EXPECT_EQ(platform::com::RegisteredTypeLibraryFile(kTypeLibraryId, 1, 0, 0), kLibrary);
  EXPECT_EQ(platform::com::reg::getString(platform::machine::HKEY_CLASSES_ROOT, "TypeLib\\" + kTypeLibraryId.str() + "\\1.0", ""),
            kTypeLibraryHelp);
  EXPECT_EQ(platform::com::reg::getString(platform::machine::HKEY_CLASSES_ROOT,
                                          "CLSID\\" + kTessalyDOClsid.str() + "\\TypeLib", ""),
            kTypeLibraryId.str());
  EXPECT_EQ(platform::com::unregisterServerLibrary(kLibrary), 0);
  EXPECT_FALSE(platform::com::lookupClass(kTessalyDOProgId));
  EXPECT_FALSE(platform::com::RegisteredTypeLibraryFile(kTypeLibraryId, 1, 0, 0));
}

TEST_F(RegisteredServer, ComcallPrintsTheSoldierDocument) {
  ComcallRun run = comcall({kTessalyDOProgId, "NonMOSQSoldierSEL", "<NonMOSQSoldier SoldierID=\"1\"/>"});
  ASSERT_EQ(run.code, 0) << run.out;
  platform::xml::Document doc = parse(run.out);
  EXPECT_EQ(doc.documentElement().childNodes().length(), 19u);
  EXPECT_EQ(doc.selectSingleNode("Soldier/rs:data/z:row").getAttribute("LastName"), "Archer");
}

TEST_F(RegisteredServer, ComcallInATransactionLeavesNoRowOfAFailedCall) {
  const std::string request =
      "<xml ImportBatchID='1'><row SSN='900000011' Name='ONE'/><row Name='NO SSN'/><row SSN='900000013' Name='THREE'/></xml>";
  const std::string rowsOfTheCall = "select count(*) from ATRRSQualified where Name in ('ONE', 'NO SSN', 'THREE')";
  ComcallRun inside = comcall({"--transaction", kTessalyDOTxProgId, "Execute", request, "ATRRSQualifiedINS", "xml/row"});
  EXPECT_EQ(inside.code, 1);
  EXPECT_NE(inside.out.find("Source: *modMTSAppDO.LoadAndExecuteMultiple - "), std::string::npos) << inside.out;
  EXPECT_EQ(count(rowsOfTheCall), 0);
  // Outside COM+ the first node's row stands.
  ComcallRun outside = comcall({kTessalyDOTxProgId, "Execute", request, "ATRRSQualifiedINS", "xml/row"});
  EXPECT_EQ(outside.code, 1);
  EXPECT_EQ(count(rowsOfTheCall), 1);
  // A call that succeeds commits.
  ComcallRun good = comcall({"--transaction", kTessalyDOTxProgId, "Execute",
                      "<xml ImportBatchID='1'><row SSN='900000021' Name='GOOD'/></xml>", "ATRRSQualifiedINS", "xml/row"});
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_EQ(count("select count(*) from ATRRSQualified where Name = 'GOOD'"), 1);
}

TEST_F(RegisteredServer, ComcallDrivesDOHelperAcrossCalls) {
  ComcallRun run = comcall({kDOHelperProgId, "Init", "", "Tessaly", "<NonMOSQ UPC='W1AAA1'/>", "--", "OpenRS", "NonMOSQSEL",
                     "NonMOSQ", "", "--", "ResultsDoc"});
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(rows(parse(run.out)), 2u);
}

}  // namespace
}  // namespace dataobjects
