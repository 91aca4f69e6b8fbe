#include "dataobjects/server/do_helper.h"

#include <gtest/gtest.h>

#include "dataobjects/server/server_texts.h"
#include "dataobjects/testing/data_tier_test.h"
#include "platform/com/object_context.h"

namespace dataobjects {
namespace {

using platform::com::ComPtr;
using platform::xml::Document;
using platform::xml::Node;

class DataAccessHelper : public testing::DataTierTest {
 protected:
  ComPtr<DOHelper> helper = platform::com::makeObject<DOHelper>();
};

TEST_F(DataAccessHelper, WithoutCatalogOrParameterDocumentCommandsFailWithObjectNotSet) {
  struct Case {
    const char* procedure;
    std::function<void()> call;
  } before[] = {
      {"*DOHelper.Execute - ", [&] { helper->Execute("NonMOSQSEL", "NonMOSQ"); }},
      {"*DOHelper.ExecuteMultiple - ", [&] { helper->ExecuteMultiple("NonMOSQSEL", "NonMOSQ"); }},
      {"*DOHelper.OpenRS - ", [&] { helper->OpenRS("NonMOSQSEL", "NonMOSQ", ""); }},
      // AddRS reads through OpenRS, whose source the error already carries.
      {"*DOHelper.OpenRS - ", [&] { helper->AddRS("NonMOSQSEL", "NonMOSQ", "", "xml", "xml/rs:data"); }},
  };
  for (const Case& c : before) {
    auto e = caught(c.call);
    EXPECT_EQ(e.number, platform::com::vb::kObjectNotSet) << c.procedure;
    EXPECT_EQ(e.source.rfind(c.procedure, 0), 0u) << e.source;
  }
  // After Init with an empty text there is still no parameter document.
  helper->Init(nullptr, "Tessaly", "");
  auto e = caught([&] { helper->Execute("NonMOSQSEL", "NonMOSQ"); });
  EXPECT_EQ(e.number, platform::com::vb::kObjectNotSet);
  EXPECT_FALSE(helper->ParamsDoc());
}

TEST_F(DataAccessHelper, WritesPutOutputValuesIntoTheKeptParameterDocument) {
  helper->Init(nullptr, "Tessaly",
               "<Batches><Batch DestinationTable='A' Login='l' ImportBatchID=''/>"
               "<Batch DestinationTable='B' Login='l' ImportBatchID=''/></Batches>");
  helper->ExecuteMultiple("ImportBatchesINS", "Batches/Batch");
  platform::xml::NodeList batches = helper->ParamsDoc().selectNodes("Batches/Batch");
  EXPECT_EQ(batches.item(0).getAttribute("ImportBatchID"), "2");
  EXPECT_EQ(batches.item(1).getAttribute("ImportBatchID"), "3");
  // Execute binds the first selected node only.
  helper->Execute("ImportBatchesINS", "Batches/Batch");
  EXPECT_EQ(helper->ParamsDoc().selectSingleNode("Batches/Batch").getAttribute("ImportBatchID"), "4");
  EXPECT_EQ(count("select count(*) from ImportBatches"), 4);
}

TEST_F(DataAccessHelper, APathThatSelectsNothingRunsTheCommandWithoutNode) {
  helper->Init(nullptr, "Tessaly", "<Nothing/>");
  helper->Execute("ATRRSQualifiedUPD", "ATRRSQualified");  // every input null: no row changes, no error
  EXPECT_EQ(count("select count(*) from ATRRSQualified where Reviewed = 1"), 1);
  // Without a node the command's inputs are null, which the table refuses here: the command did run.
  auto e = caught([&] { helper->Execute("ImportBatchesINS", "Batches"); });
  EXPECT_TRUE(e.raised);
  EXPECT_EQ(e.source.rfind("*DOHelper.Execute - ", 0), 0u) << e.source;
  EXPECT_TRUE(e.source.ends_with(" 106")) << e.source;
}

TEST_F(DataAccessHelper, OpenRSReplacesAndAddRSGraftsIntoTheResults) {
  helper->Init(nullptr, "Tessaly", "<NonMOSQ UPC='W1AAA1'/>");
  helper->OpenRS("NonMOSQTrackingSEL", "NonMOSQ", "");
  helper->OpenRS("NonMOSQSEL", "NonMOSQ", "");
  Node first = helper->ResultsDoc();
  EXPECT_EQ(rows(first), 2u);
  EXPECT_TRUE(first.selectSingleNode("xml/s:Schema"));
  helper->AddRS("NonMOSQTrackingSEL", "NonMOSQ", "", "xml", "xml/rs:data");
  EXPECT_TRUE(helper->ResultsDoc() == first);
  EXPECT_EQ(first.selectNodes("xml/rs:data").length(), 2u);
  EXPECT_EQ(rows(first), 4u);
  // A parent path that selects nothing fails; the results document stays the first one.
  auto e = caught([&] { helper->AddRS("NonMOSQSEL", "NonMOSQ", "", "nowhere", "xml/rs:data"); });
  EXPECT_TRUE(e.raised);
  EXPECT_EQ(e.source.rfind("*DOHelper.AddRS - ", 0), 0u) << e.source;
  EXPECT_TRUE(helper->ResultsDoc() == first);
  EXPECT_EQ(first.selectNodes("xml/rs:data").length(), 2u);
}

TEST_F(DataAccessHelper, MoveNodesToParentCopiesUnderTheFirstParentWithTheKey) {
  helper->SetResultsDoc(parse("<r><p k='1'/><p k='2'/><p k='1' second='yes'/><c pk='1'/><c pk='1'/><c pk='2'/></r>"));
  helper->MoveNodesToParent("r/p", "r/c", "@k", "@pk");
  Node r = helper->ResultsDoc().selectSingleNode("r");
  platform::xml::NodeList parents = r.selectNodes("p");
  EXPECT_EQ(parents.item(0).selectNodes("c").length(), 2u);
  EXPECT_EQ(parents.item(1).selectNodes("c").length(), 1u);
  EXPECT_EQ(parents.item(2).selectNodes("c").length(), 0u);
  EXPECT_EQ(r.selectNodes("c").length(), 3u);  // the originals stay where they were
  // Nothing to place: no change and no error, even without parents.
  const std::string before = helper->ResultsDoc().xml();
  helper->MoveNodesToParent("r/none", "r/nothing", "@k", "@pk");
  EXPECT_EQ(helper->ResultsDoc().xml(), before);
}

TEST_F(DataAccessHelper, AMissingParentRaisesTheFullDescriptionAndKeepsEarlierCopies) {
  helper->SetResultsDoc(parse("<r><p k='1'/><c pk='1'/><c pk='7'/></r>"));
  auto e = caught([&] { helper->MoveNodesToParent("r/p", "r/c", "@k", "@pk"); });
  EXPECT_EQ(e.number, texts::kUserError);
  EXPECT_EQ(e.source, "*DOHelper.MoveNodesToParent - Tessaly_DO 114");
  const std::string doc = helper->ResultsDoc().xml();
  EXPECT_EQ(e.description,
            "Parent node not found!  ParentKey: 7\r\nsParentLocationXPath: r/p\r\nsMoveFromXPath: r/c\r\n"
            "sParentXPathToKey: @k\r\nsChildXPathToParentKey: @pk\r\n" + doc);
  EXPECT_EQ(helper->ResultsDoc().selectNodes("r/p/c").length(), 1u);
  // An empty key matches a parent without the key.
  helper->SetResultsDoc(parse("<r><p/><c/></r>"));
  helper->MoveNodesToParent("r/p", "r/c", "@k", "@pk");
  EXPECT_EQ(helper->ResultsDoc().selectNodes("r/p/c").length(), 1u);
}

TEST_F(DataAccessHelper, CommandsShareTheCallersTransactionThroughTheInitContext) {
  auto root = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
  {
    platform::com::ContextCall scope(root);
    helper->Init(root, "Tessaly", "<Batches><Batch DestinationTable='A' Login='l' ImportBatchID=''/></Batches>");
    helper->ExecuteMultiple("ImportBatchesINS", "Batches/Batch");
    helper->ExecuteMultiple("ImportBatchesINS", "Batches/Batch");
    root->SetAbort();
  }
  EXPECT_EQ(count("select count(*) from ImportBatches"), 1);
}

// A late-bound caller (a page, another library) passes its context, or nothing for its current one; either way
// the commands join the caller's transaction, though the helper runs in a context of its own without one.
TEST_F(DataAccessHelper, LateBoundInitUsesTheContextPassedOrTheCallersCurrentOne) {
  using platform::com::Variant;
  const std::string batch = "<Batches><Batch DestinationTable='A' Login='late' ImportBatchID=''/></Batches>";
  auto caller = platform::com::makeObject<DOHelper>();  // an object that lives in the caller's context
  struct Case {
    const char* what;
    std::function<Variant(const ComPtr<DOHelper>&)> context;
  } cases[] = {
      {"nothing", [](const ComPtr<DOHelper>&) { return Variant(); }},
      {"empty text", [](const ComPtr<DOHelper>&) { return Variant(std::string()); }},
      {"an object of the caller's context",
       [&](const ComPtr<DOHelper>&) {
         return Variant(ComPtr<platform::com::IUnknown>(static_cast<IDOHelper*>(caller.get())));
       }},
  };
  for (const Case& c : cases) {
    auto root = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
    caller->setObjectContext(root);
    auto late = platform::com::makeObject<DOHelper>();
    late->setObjectContext(platform::com::ObjectContext::create(root.get(), platform::com::TransactionAttribute::NotSupported));
    {
      platform::com::ContextCall scope(root);
      std::vector<Variant> init{c.context(late), Variant(std::string("Tessaly")), Variant(batch)};
      late->Invoke("Init", platform::com::InvokeKind::Method, init);
      std::vector<Variant> run{Variant(std::string("ImportBatchesINS")), Variant(std::string("Batches/Batch"))};
      late->Invoke("ExecuteMultiple", platform::com::InvokeKind::Method, run);
      root->SetAbort();
    }
    EXPECT_EQ(count("select count(*) from ImportBatches where Login = 'late'"), 0) << c.what;
  }
  std::vector<Variant> bad{Variant(int32_t{7}), Variant(std::string("Tessaly")), Variant(std::string())};
  auto e = caught([&] { helper->Invoke("Init", platform::com::InvokeKind::Method, bad); });
  EXPECT_EQ(e.number, platform::com::vb::kTypeMismatch);
}

}  // namespace
}  // namespace dataobjects
