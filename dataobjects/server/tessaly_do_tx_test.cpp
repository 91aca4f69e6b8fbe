#include "dataobjects/server/tessaly_do_tx.h"

#include <gtest/gtest.h>

#include "dataobjects/testing/data_tier_test.h"
#include "dataobjects/server/tessaly_do.h"
#include "platform/com/object_context.h"

namespace dataobjects {
namespace {

using platform::com::ComPtr;
using platform::com::ContextCall;
using platform::com::ObjectContext;
using platform::com::TransactionAttribute;
using platform::xml::Document;
using platform::xml::Node;

class TransactionalDataObject : public testing::DataTierTest {
 protected:
  ComPtr<TessalyDOTx> object = platform::com::makeObject<TessalyDOTx>();
};

// Three import rows; the second lacks its SSN, which the table requires.
constexpr const char* kImportWithBadSecondRow =
    "<xml ImportBatchID='1'><row SSN='900000011' Name='ONE'/><row Name='NO SSN'/><row SSN='900000013' Name='THREE'/></xml>";
constexpr const char* kImportedRows = "select count(*) from ATRRSQualified where Name in ('ONE', 'NO SSN', 'THREE')";

TEST_F(TransactionalDataObject, AFailureInsideATransactionLeavesNoRowOfTheCall) {
  std::shared_ptr<ObjectContext> root = ObjectContext::create(nullptr, TransactionAttribute::Required);
  Caught e, end;
  end = caught([&] {
    ContextCall scope(root);
    object->setObjectContext(ObjectContext::create(root.get(), TransactionAttribute::Required));
    e = caught([&] { object->Execute(kImportWithBadSecondRow, "ATRRSQualifiedINS", "xml/row"); });
    root->SetComplete();  // the data object's abort vote alone dooms the transaction
  });
  ASSERT_TRUE(e.raised);
  EXPECT_EQ(e.source.rfind("*", 0), 0u) << e.source;
  EXPECT_EQ(end.number, platform::com::kContextAborted);
  EXPECT_EQ(count(kImportedRows), 0);
}

TEST_F(TransactionalDataObject, OutsideCOMPlusTheRowsBeforeTheFailureStay) {
  EXPECT_TRUE(caught([&] { object->Execute(kImportWithBadSecondRow, "ATRRSQualifiedINS", "xml/row"); }).raised);
  EXPECT_EQ(count(kImportedRows), 1);
}

TEST_F(TransactionalDataObject, ACommittedCallKeepsEveryRowAndReturnsOutputValues) {
  std::shared_ptr<ObjectContext> root = ObjectContext::create(nullptr, TransactionAttribute::Required);
  std::string answer;
  {
    ContextCall scope(root);
    object->setObjectContext(ObjectContext::create(root.get(), TransactionAttribute::Required));
    answer = object->CreateMOSPAR(
        "<CreateMOSPAR PARTypeID='1' Authority='AR 614-200' Remarks='r' KeepAtState='0' Login='clerk1'>"
        "<ATRRSQualified ATRRSQualifiedID='3' PARID=''/><Group><ATRRSQualified ATRRSQualifiedID='1' PARID=''/></Group>"
        "<ATRRSQualified ATRRSQualifiedID='2' PARID=''/></CreateMOSPAR>");
    root->SetComplete();
  }
  Document doc = parse(answer);
  platform::xml::NodeList pars = doc.selectNodes("//ATRRSQualified");
  ASSERT_EQ(pars.length(), 3u);
  // Document order, the nested one second, each with its own new PAR.
  int64_t first = std::stoll(pars.item(0).getAttribute("PARID").value_or("0"));
  EXPECT_GT(first, 3);
  EXPECT_EQ(pars.item(1).getAttribute("PARID"), std::to_string(first + 1));
  EXPECT_EQ(pars.item(2).getAttribute("PARID"), std::to_string(first + 2));
  EXPECT_EQ(count("select ATRRSQualifiedID from PARs where PARID = " + std::to_string(first + 1)), 1);
  EXPECT_EQ(count("select count(*) from PARs"), 6);
}

TEST_F(TransactionalDataObject, ImportRoadFillsTheBatchIdentifierAndNewImportBatchNeedsItsOwnRoot) {
  Document batch = parse(object->Execute("<Batches Login='clerk1' DestinationTable='ATRRSQualified' ImportBatchID=''/>",
                                         "ImportBatchesINS", "Batches"));
  const std::string id = batch.documentElement().getAttribute("ImportBatchID").value_or("");
  EXPECT_EQ(id, "2");
  // NewImportBatch selects the document element only when it is named Batch.
  const std::string batches = "<Batches Login='clerk1' DestinationTable='x' ImportBatchID=''/>";
  EXPECT_EQ(parse(object->NewImportBatch(batches)).documentElement().getAttribute("ImportBatchID"), "");
  EXPECT_EQ(count("select count(*) from ImportBatches"), 2);
  Document single = parse(object->NewImportBatch("<Batch Login='clerk1' DestinationTable='x' ImportBatchID=''/>"));
  EXPECT_EQ(single.documentElement().getAttribute("ImportBatchID"), "3");
}

TEST_F(TransactionalDataObject, SoldierUpdateChangesTheFirstRowOnlyAndReturnsItsInput) {
  ComPtr<TessalyDO> read = platform::com::makeObject<TessalyDO>();
  std::string soldier = read->NonMOSQSoldierSEL("<NonMOSQSoldier SoldierID='4'/>");
  Document doc = parse(soldier);
  Node data = doc.selectSingleNode("Soldier/rs:data");
  Node row = data.selectSingleNode("z:row");
  ASSERT_TRUE(row);
  row.setAttribute("StatusID", "2");
  row.setAttribute("Remarks", "first");
  Node second = row.cloneNode(true);
  second.setAttribute("SoldierID", "5");
  data.appendChild(second);
  const std::string edited = doc.xml();
  EXPECT_EQ(object->NonMOSQForSoldierUPD(edited), edited);
  EXPECT_EQ(count("select count(*) from NonMOSQ where SoldierID = 4 and StatusID = 2 and Remarks = 'first'"), 1);
  EXPECT_EQ(count("select count(*) from NonMOSQ where SoldierID = 5"), 0);
}

TEST_F(TransactionalDataObject, NothingSelectedRunsNothingAndVotesComplete) {
  std::shared_ptr<ObjectContext> ctx = ObjectContext::create(nullptr, TransactionAttribute::Supported);
  ContextCall scope(ctx);
  const std::string request = "<CreateMOSPARs PARTypeID='3'/>";
  EXPECT_EQ(parse(object->CreateMOSConversionPAR(request)).xml(), parse(request).xml());
  EXPECT_TRUE(ctx->done());
  EXPECT_TRUE(ctx->consistent());
  EXPECT_EQ(count("select count(*) from PARs"), 3);
}

TEST_F(TransactionalDataObject, ErrorsKeepTheirSourceAndFailuresOfTheCallItselfGetTheMethodsText) {
  auto unknown = caught([&] { object->Execute("<x/>", "NoSuchCommand", "x"); });
  EXPECT_TRUE(unknown.raised);
  EXPECT_EQ(unknown.source.rfind("*modMTSAppDO.LoadAndExecuteMultiple - ", 0), 0u) << unknown.source;
  // The late-bound road checks its arguments before anything runs.
  std::vector<platform::com::Variant> none;
  auto noArgs = caught([&] { object->Invoke("CreateMOSPAR", platform::com::InvokeKind::Method, none); });
  EXPECT_EQ(noArgs.number, platform::com::vb::kWrongArguments);
}

}  // namespace
}  // namespace dataobjects
