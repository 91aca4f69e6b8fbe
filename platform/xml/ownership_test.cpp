// Handles keep what they refer to alive; nodes moved or copied between documents never point into a freed one.
// These tests matter most under AddressSanitizer (build-asan), which reports any use after free or leak.
#include <gtest/gtest.h>

#include <thread>

#include "platform/xml/dom.h"
#include "platform/xml/testing.h"

using namespace platform::xml;
using platform::xml::testing::parsed;

namespace {

const char* kRowset =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
    "<s:Schema id='RowsetSchema'/><rs:data><z:row SSN='1'/><z:row SSN='2'/></rs:data></xml>";


}  // namespace

TEST(XmlOwnership, NodeKeepsItsDocumentAlive) {
  Node row;
  {
    Document d = parsed(kRowset);
    row = d.selectSingleNode("xml/rs:data/z:row");
  }
  EXPECT_EQ(*row.getAttribute("SSN"), "1");
  EXPECT_EQ(row.ownerDocument().documentElement().nodeName(), "xml");
  EXPECT_EQ(row.parentNode().nodeName(), "rs:data");
}

TEST(XmlOwnership, RemovedNodesLiveWhileReferenced) {
  Document d = parsed("<r><a><b><c>t</c></b></a></r>");
  Node c = d.selectSingleNode("r/a/b/c");
  Node a = d.documentElement().removeChild(d.documentElement().firstChild());
  a = Node();  // the removed subtree is still held through c
  EXPECT_EQ(c.parentNode().parentNode().nodeName(), "a");
  EXPECT_FALSE(c.parentNode().parentNode().parentNode());
  EXPECT_EQ(d.xml(), "<r/>\r\n");
  d = Document();
  EXPECT_EQ(c.text(), "t");
  EXPECT_EQ(c.ownerDocument().xml(), "<r/>\r\n");
}

TEST(XmlOwnership, DroppedDetachedNodesAreFreed) {
  // Created, cloned and removed nodes that nobody holds are freed at once (LeakSanitizer checks the rest).
  Document d = parsed("<r><a/></r>");
  for (int i = 0; i < 100; ++i) {
    d.createElement("x").appendChild(d.createTextNode("y"));
    d.documentElement().firstChild().cloneNode(true);
    d.documentElement().appendChild(d.createElement("z"));
    d.documentElement().removeChild(d.documentElement().lastChild());
    d.documentElement().setAttribute("k", std::to_string(i));
    d.documentElement().removeAttribute("k");
  }
  EXPECT_EQ(d.xml(), "<r><a/></r>\r\n");
}

TEST(XmlOwnership, MovingRowsetDataBetweenDocuments) {
  Document soldier = parsed("<Soldier/>");
  for (int i = 0; i < 3; ++i) {
    Document rs = parsed(kRowset);
    Node data = rs.selectSingleNode("xml/rs:data");
    Node holder = soldier.documentElement().appendChild(soldier.createElement("MOS" + std::to_string(i)));
    holder.appendChild(data);  // moves: the element leaves the rowset document
    EXPECT_FALSE(rs.selectSingleNode("xml/rs:data"));
    EXPECT_TRUE(data.ownerDocument() == soldier);
  }  // each rowset document is gone now
  std::string text = soldier.xml();
  EXPECT_EQ(text.find("<MOS0><rs:data xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
                      "<z:row SSN=\"1\"/>"),
            std::string("<Soldier>").size());
  // Written out and parsed again, the moved rows are still found through their own declarations.
  Document again = parsed(text);
  EXPECT_EQ(again.selectNodes("Soldier/MOS1/rs:data/z:row").length(), 2u);
  EXPECT_EQ(soldier.selectNodes("Soldier/*/rs:data/z:row").length(), 6u);
}

TEST(XmlOwnership, CloningRowsIntoAnotherRowset) {
  Document target = parsed(
      "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data/></xml>");
  Node into = target.selectSingleNode("xml/rs:data");
  {
    Document source = parsed(kRowset);
    for (const Node& row : source.selectNodes("xml/rs:data/z:row")) into.appendChild(row.cloneNode(true));
  }
  // Where the target declares the prefix already, the copies carry no declaration of their own.
  EXPECT_EQ(into.xml(), "<rs:data><z:row SSN=\"1\"/><z:row SSN=\"2\"/></rs:data>");
  EXPECT_EQ(target.selectNodes("xml/rs:data/z:row[@SSN > '1']").length(), 1u);
  into.setAttribute("PARTypeID", "7");
  EXPECT_EQ(*target.selectSingleNode("xml/rs:data/@PARTypeID").nodeValue(), "7");
}

TEST(XmlOwnership, MovingOutOfADocumentThatIsThenFreed) {
  Node moved;
  Document target = parsed("<t/>");
  {
    Document source = parsed("<s xmlns:p='urn:p'><p:a><p:b x='1'/></p:a></s>");
    moved = source.selectSingleNode("s/p:a");
    Node b = moved.firstChild();
    target.documentElement().appendChild(moved);
    EXPECT_TRUE(b.ownerDocument() == target);
  }
  EXPECT_EQ(target.xml(), "<t><p:a xmlns:p=\"urn:p\"><p:b x=\"1\"/></p:a></t>\r\n");
  EXPECT_EQ(moved.firstChild().namespaceURI(), "urn:p");
}

TEST(XmlOwnership, NamespaceDeclaredAboveARemovedNode) {
  // The declaration's owner is freed while the removed node, which uses it, lives on.
  Document d = parsed("<r><a xmlns:p='urn:p'><b><p:c/></b></a></r>");
  Node b = d.selectSingleNode("r/a/b");
  d.documentElement().firstChild().removeChild(b);
  d.documentElement().removeChild(d.documentElement().firstChild());  // <a> and its declaration go
  EXPECT_EQ(b.firstChild().namespaceURI(), "urn:p");
  Document other = parsed("<o/>");
  other.documentElement().appendChild(b);
  EXPECT_EQ(other.xml(), "<o><b xmlns:p=\"urn:p\"><p:c/></b></o>\r\n");
}

TEST(XmlOwnership, ReloadKeepsOldHandlesValid) {
  Document d = parsed("<r><a/></r>");
  Node a = d.selectSingleNode("r/a");
  ASSERT_TRUE(d.loadXML("<other/>"));
  EXPECT_EQ(a.nodeName(), "a");
  EXPECT_TRUE(a.ownerDocument() == d);
  EXPECT_FALSE(a.parentNode().parentNode());
}

TEST(XmlOwnership, FreeThreadedDocumentsServeReadersOnSeveralThreads) {
  Document shared = Document::createFreeThreaded();
  std::string text = "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data>";
  for (int i = 0; i < 200; ++i) text += "<z:row SSN='" + std::to_string(i) + "'/>";
  text += "</rs:data></xml>";
  ASSERT_TRUE(shared.loadXML(text));
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        NodeList rows = shared.selectNodes("xml/rs:data/z:row[@SSN < '5']");
        counts[t] = rows.length();
        for (const Node& r : rows) (void)r.getAttribute("SSN");
      }
    });
  for (auto& th : threads) th.join();
  for (std::size_t c : counts) EXPECT_EQ(c, 145u);  // as text: 0-4, 10-49 and 100-199
}
