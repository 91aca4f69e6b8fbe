#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "configinstaller/actions/mod_plinth.h"
#include "platform/com/error.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace configinstaller {
namespace {

namespace m = platform::machine;

class XmlActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("C:\\from.xml", "<cfg><add key='A'/><add key='B'/><add key='A'/><other key='Z'/></cfg>");
    Write("C:\\to.xml", "<configuration><appSettings><add key='B'/></appSettings></configuration>\r\n");
  }
  static void Write(const std::string& win, const std::string& text) {
    std::ofstream(*m::resolveWindowsPath(win), std::ios::binary) << text;
  }
  static std::string Read(const std::string& win) {
    std::ifstream in(*m::resolveWindowsPath(win), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  m::TestMachine machine;
};

TEST_F(XmlActionsTest, SameKeyAddsOneCopyAndBracesStandForBrackets) {
  modPlinth::AppendXML(" C:\\from.xml ", "C:\\to.xml", "cfg/*{@key!='Z'}", "configuration/appSettings", "@key",
                       "add{@key = \"@@\"}");
  EXPECT_EQ(Read("C:\\to.xml"),
            "<configuration><appSettings><add key=\"B\"/><add key=\"A\"/></appSettings></configuration>\r\n");
  // REMOVEXML takes the first match of each source element: A, B, and nothing for the second A.
  modPlinth::RemoveXML("C:\\from.xml", "C:\\to.xml", "cfg/add", "configuration/appSettings", "@key", "add[@key='@@']");
  EXPECT_EQ(Read("C:\\to.xml"), "<configuration><appSettings/></configuration>\r\n");
}

TEST_F(XmlActionsTest, FailuresLeaveTheTargetUnchanged) {
  const std::string before = Read("C:\\to.xml");
  // No target parent while source elements are selected.
  EXPECT_THROW(modPlinth::AppendXML("C:\\from.xml", "C:\\to.xml", "cfg/add", "nothing/here", "@key", "add[@key='@@']"),
               platform::com::ComError);
  EXPECT_EQ(Read("C:\\to.xml"), before);
  // A missing source: APPENDXML fails with the load error, REMOVEXML ends silently.
  try {
    modPlinth::AppendXML("C:\\none.xml", "C:\\to.xml", "cfg/add", "configuration/appSettings", "@key", "add");
    FAIL();
  } catch (const platform::com::ComError& e) {
    EXPECT_EQ(e.description().rfind("Error parsing XML.", 0), 0u);
    EXPECT_EQ(e.source().rfind("*modXML.CreateXMLDocFromFile", 0), 0u) << e.source();
  }
  EXPECT_NO_THROW(modPlinth::RemoveXML("C:\\none.xml", "C:\\to.xml", "cfg/add", "x", "@key", "add"));
  // A query that does not parse raises the DOM's error.
  EXPECT_THROW(modPlinth::AppendXML("C:\\from.xml", "C:\\to.xml", "cfg/add[", "configuration/appSettings", "@key", "add"),
               platform::com::ComError);
  EXPECT_EQ(Read("C:\\to.xml"), before);
  // Nothing selected in the source: saved unchanged, even without a target parent.
  EXPECT_NO_THROW(modPlinth::AppendXML("C:\\from.xml", "C:\\to.xml", "cfg/none", "nothing", "@key", "add"));
}

}  // namespace
}  // namespace configinstaller
