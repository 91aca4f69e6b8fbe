#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/security.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace pm = platform::machine;

constexpr const char* kFile = "C:\\Windows\\Temp\\settings.xml";

class XmlStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterXmlStatements(registry_);
  }

  void Write(const std::string& text, const char* file = kFile) {
    std::ofstream(*pm::resolveWindowsPath(file), std::ios::binary) << text;
  }
  std::string Read(const char* file = kFile) {
    std::ifstream in(*pm::resolveWindowsPath(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Get(const std::string& path, const std::string& attribute) {
    testing::RunStatement(context_, registry_, "Get XML File Settings", {"RESULT", kFile, path, attribute});
    return GetScriptVariable("RESULT");
  }
  // Edit XML File with format 0 and no backup.
  void Edit(const std::string& path, const std::string& text, const std::string& attributes, const std::string& op,
            bool all = false, const std::string& format = "0") {
    testing::RunStatement(context_, registry_, "Edit XML File",
                          {kFile, "UTF-8", format, path, text, attributes, op, all ? "TRUE" : "FALSE", "FALSE", "FALSE"});
  }

  pm::TestMachine machine_;
  EngineContext context_;
  StatementRegistry registry_;
};

TEST_F(XmlStatements, GetCollectsTheLastLevelInReverseDocumentOrder) {
  Write("<configuration><appSettings><add key=\"a1\">one</add><skip/><add key=\"a2\">two\nlines</add></appSettings>"
        "<appSettings><add key=\"later\"/></appSettings></configuration>");
  struct Case {
    const char* path;
    const char* attribute;
    const char* expected;
  } cases[] = {
      {"configuration\\appSettings\\add", "key", "a2$NEWLINE$a1"},  // the first appSettings only
      {"configuration\\\\appSettings\\add\\", "key", "a2$NEWLINE$a1"},  // empty names are dropped
      {"configuration\\appSettings\\add", "", "two$NEWLINE$lines$NEWLINE$one"},
      {"configuration\\appSettings\\add", "missing", ""},
      {"configuration\\appSettings\\nothing", "key", ""},
      {"Configuration\\appSettings\\add", "key", ""},  // tag names compare with case
      {"configuration", "", "onetwo$NEWLINE$lines"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.path, c.attribute), c.expected) << c.path << " / " << c.attribute;
  }
  // A missing file gives an empty result, and the variable exists afterwards.
  testing::RunStatement(context_, registry_, "Get XML File Settings", {"fresh", "C:\\none.xml", "a", ""});
  EXPECT_TRUE(ScriptVariableExists("FRESH"));
  EXPECT_EQ(GetScriptVariable("FRESH"), "");
}

TEST_F(XmlStatements, EditOperations) {
  struct Case {
    const char* name;
    const char* before;
    const char* path;
    const char* text;
    const char* attributes;
    const char* op;
    bool all;
    const char* after;  // the document element as saved (format 0); nullptr: the file is left as it was
  } cases[] = {
      {"update sets listed attributes that exist", "<c><a k=\"1\"/><a k=\"2\"/></c>", "c\\a", "", "\"k,9\",\"n,1\"", "1",
       false, "<c><a k=\"1\"/><a k=\"9\"/></c>"},
      {"update of all matches", "<c><a k=\"1\"/><a k=\"2\"/></c>", "c\\a", "t", "\"k,9\"", "1", true,
       "<c><a k=\"9\">t</a><a k=\"9\">t</a></c>"},
      {"update creates nothing", "<c><a/></c>", "c\\b\\x", "t", "", "1", false, "<c><a/></c>"},
      {"add appends even beside an equal element", "<c><a k=\"1\"/></c>", "c\\a", "", "\"k,1\"", "2", false,
       "<c><a k=\"1\"/><a k=\"1\"/></c>"},
      {"add with all skips an identical element (the file is not saved)", "<c><a k=\"1\"/></c>", "c\\a", "", "\"k,1\"",
       "2", true, nullptr},
      {"add creates the missing levels", "<c/>", "c\\b\\a", "x", "\"k,1\"", "2", false,
       "<c><b><a k=\"1\">x</a></b></c>"},
      {"delete removes the last match", "<c><a k=\"1\"/><a k=\"1\"/><a k=\"2\"/></c>", "c\\a", "", "\"k,1\"", "3", false,
       "<c><a k=\"1\"/><a k=\"2\"/></c>"},
      {"delete with all removes every match", "<c><a k=\"1\"/><a k=\"1\"/><a k=\"1\" j=\"2\"/></c>", "c\\a", "", "\"k,1\"",
       "3", true, "<c><a k=\"1\" j=\"2\"/></c>"},
      {"delete attributes, empty list: all", "<c><a k=\"1\" j=\"2\">t</a></c>", "c\\a", "", "", "4", false,
       "<c><a>t</a></c>"},
      {"delete listed attributes", "<c><a k=\"1\" j=\"2\"/></c>", "c\\a", "", "\"j,\"", "4", false,
       "<c><a k=\"1\"/></c>"},
      {"create or update", "<c><a k=\"1\"/></c>", "c\\a", "", "\"k,2\",\"n,3\"", "5", false,
       "<c><a k=\"2\" n=\"3\"/></c>"},
      {"create or update replaces another document element", "<other><x/></other>", "c\\a", "", "\"k,1\"", "0", false,
       "<c><a k=\"1\"/></c>"},
      {"earlier levels: all goes into the first, one into the last", "<c><b/><b/></c>", "c\\b\\a", "", "", "5", false,
       "<c><b/><b><a/></b></c>"},
  };
  for (const auto& c : cases) {
    Write(std::string("<?xml version=\"1.0\"?>\r\n") + c.before);
    Edit(c.path, c.text, c.attributes, c.op, c.all);
    EXPECT_EQ(Read(), std::string("<?xml version=\"1.0\"?>\r\n") + (c.after ? c.after + std::string("\r\n") : c.before))
        << c.name;
  }
}

TEST_F(XmlStatements, AddTwiceWithAndWithoutAllMatches) {
  Write("<configuration><appSettings/></configuration>");
  for (int i = 0; i < 2; ++i) Edit("configuration\\appSettings\\add", "", "\"key,k\",\"value,v\"", "2", true);
  EXPECT_EQ(Read(), "<configuration><appSettings><add key=\"k\" value=\"v\"/></appSettings></configuration>\r\n");
  for (int i = 0; i < 2; ++i) Edit("configuration\\appSettings\\add", "", "\"key,k\",\"value,v\"", "2", false);
  EXPECT_EQ(Read(), "<configuration><appSettings><add key=\"k\" value=\"v\"/><add key=\"k\" value=\"v\"/>"
                    "<add key=\"k\" value=\"v\"/></appSettings></configuration>\r\n");
}

TEST_F(XmlStatements, NewFileIndentedWithTheEncodingDeclaration) {
  SetScriptVariable("KEY", "site", "test");
  testing::RunStatement(context_, registry_, "Edit XML File",
                        {kFile, "ISO-8859-1", "2", "configuration\\appSettings\\add", "", "\"key,$KEY$\"", "2", "FALSE",
                         "FALSE", "FALSE"});
  EXPECT_EQ(Read(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
                    "    <add key=\"site\"/>\r\n  </appSettings>\r\n</configuration>\r\n");
  // Operations that need existing elements write no new file.
  pm::DeleteFile(kFile);
  Edit("configuration\\appSettings\\add", "x", "", "1");
  EXPECT_EQ(pm::GetFileAttributes(kFile), pm::kInvalidFileAttributes);
}

TEST_F(XmlStatements, BackupsAndFilesThatAreLeftAlone) {
  Write("<c/>");
  for (int i = 0; i < 2; ++i)
    testing::RunStatement(context_, registry_, "Edit XML File",
                          {kFile, "", "0", "c\\a", "", "\"n,1\"", "2", "FALSE", "FALSE", "TRUE"});
  EXPECT_EQ(Read("C:\\Windows\\Temp\\settings.xml.backup. 0"), "<c/>");
  EXPECT_EQ(Read("C:\\Windows\\Temp\\settings.xml.backup. 1"), "<c><a n=\"1\"/></c>\r\n");
  EXPECT_EQ(Read(), "<c><a n=\"1\"/><a n=\"1\"/></c>\r\n");

  // A file that does not load, a document element of another name, an operation that is not a number.
  Write("<c><unclosed></c>");
  Edit("c\\a", "", "\"k,1\"", "5");
  EXPECT_EQ(Read(), "<c><unclosed></c>");
  Write("<other/>");
  Edit("c\\a", "t", "", "1");
  EXPECT_EQ(Read(), "<other/>");
  Edit("other\\a", "t", "", "five");
  EXPECT_EQ(Read(), "<other/>");
  // A path of one name with delete removes the document element.
  Edit("other", "", "", "3");
  EXPECT_EQ(Read(), "");
}

TEST_F(XmlStatements, PreservedWhiteSpaceKeepsTheLayoutAndFormatsApplyToTheWholeFile) {
  const std::string text = "<c>\n    <a k=\"1\"/>\n</c>";
  Write(text);
  testing::RunStatement(context_, registry_, "Edit XML File",
                        {kFile, "", "0", "c\\a", "", "\"k,2\"", "1", "FALSE", "TRUE", "FALSE"});
  EXPECT_EQ(Read(), "<c>\n    <a k=\"2\"/>\n</c>\r\n");
  Edit("c\\a", "", "\"k,3\"", "1", false, "1");
  EXPECT_EQ(Read(), "<c>\r\n<a k=\"3\"/>\r\n</c>\r\n");
  // Text of blanks only is written by the first save and dropped by the second pass.
  Edit("c\\b", "   ", "", "5", false, "2");
  EXPECT_EQ(Read(), "<c>\r\n  <a k=\"3\"/>\r\n  <b/>\r\n</c>\r\n");
}


// The folder's list gives Everyone read only: the file is read but never changed, a new one never made; with
// entries for SYSTEM alone the file reads as missing.
TEST_F(XmlStatements, AccessListsOfTheFolderDecideReadsAndEdits) {
  namespace sec = pm::security;
  Write("<c><a n=\"1\"/></c>");
  const auto restrict = [](std::vector<sec::Ace> dacl) {
    sec::SecurityDescriptor sd = sec::defaultDescriptor();
    sd.daclPresent = sd.daclProtected = true;
    sd.dacl = std::move(dacl);
    ASSERT_EQ(sec::SetSecurity(sec::ObjectKind::File, "C:\\Windows\\Temp", sd), 0u);
  };
  restrict({{true, sec::kObjectInherit | sec::kContainerInherit, 0x1200A9, "S-1-1-0"}});
  Edit("c\\a", "", "\"n,2\"", "1");
  EXPECT_EQ(Read(), "<c><a n=\"1\"/></c>");
  EXPECT_EQ(Get("c\\a", "n"), "1");
  testing::RunStatement(context_, registry_, "Edit XML File",
                        {"C:\\Windows\\Temp\\new.xml", "UTF-8", "0", "c", "", "", "2", "FALSE", "FALSE", "FALSE"});
  EXPECT_FALSE(std::filesystem::exists(*pm::resolveWindowsPath("C:\\Windows\\Temp\\new.xml")));

  restrict({{true, sec::kObjectInherit | sec::kContainerInherit, 0x1F01FF, "S-1-5-18"}});  // SYSTEM only
  EXPECT_EQ(Get("c\\a", "n"), "");
}

}  // namespace
}  // namespace engine
