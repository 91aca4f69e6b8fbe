#include "dataobjects/sql_catalog.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"

namespace dataobjects {
namespace {

using platform::com::ComError;
using platform::db::Value;
using platform::xml::Document;

Document parse(const std::string& text) {
  Document d = Document::create();
  EXPECT_TRUE(d.loadXML(text)) << d.parseError().reason;
  return d;
}

CatalogObject catalogOf(const Document& doc) {
  CatalogObject c;
  c.LoadCatalog(doc.documentElement());
  return c;
}

int32_t errorOf(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (const ComError& e) {
    if (text) *text = e.description();
    return e.number();
  }
  return 0;
}

TEST(SqlCatalogTest, CommandsAndTheirParameters) {
  Document doc = parse(
      "<SQLCatalog Dialect='SQLite'>"
      "<Command Name='A'><Parameter Path='Unit/@UPC' Type='adVarChar' Size='8'/>"
      "<Parameter Path='@N' Bind='Count' Type='3' Direction='InputOutput'/>"
      "<Parameter Bind='R' Type='adInteger' Direction='4'/><Text>select :UPC</Text></Command>"
      "<Command Name='a'><Text>select 2</Text></Command></SQLCatalog>");
  CatalogObject catalog = catalogOf(doc);
  auto a = catalog.Command("A");
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(a->text, "select :UPC");
  ASSERT_EQ(a->Parameters().size(), 3u);
  EXPECT_EQ(a->Parameters()[0].Name(), "Unit/@UPC");
  EXPECT_EQ(a->Parameters()[0].bind, "UPC");
  EXPECT_EQ(a->Parameters()[0].size, 8);
  EXPECT_EQ(a->Parameters()[1].bind, "Count");
  EXPECT_EQ(a->Parameters()[1].Direction(), 3);
  EXPECT_EQ(a->Parameters()[1].type, platform::db::adInteger);
  EXPECT_EQ(a->Parameters()[2].Direction(), 4);
  // Names are exact: "a" is another command, "B" none.
  EXPECT_EQ(catalog.Command("a")->text, "select 2");
  std::string text;
  EXPECT_EQ(errorOf([&] { catalog.Command("B"); }, &text), kCatalogUnknownCommand);
  EXPECT_EQ(text, "The SQL catalog has no command named 'B'.");
  // A name with quotes cannot change the lookup.
  EXPECT_EQ(errorOf([&] { catalog.Command("A' or '1'='1"); }), kCatalogUnknownCommand);
  // An empty catalog (another document element) answers no name.
  CatalogObject empty;
  empty.LoadCatalog(platform::xml::Node());
  EXPECT_EQ(errorOf([&] { empty.Command("A"); }), kCatalogUnknownCommand);
}

TEST(SqlCatalogTest, FormatErrorsNameTheCommand) {
  const char* bad[] = {
      "<Command Name='X'><Parameter Path='@a' Type='adNothing'/><Text>s</Text></Command>",
      "<Command Name='X'><Parameter Path='@a' Direction='Sideways'/><Text>s</Text></Command>",
      "<Command Name='X'><Parameter Path='@a' Size='-1'/><Text>s</Text></Command>",
      "<Command Name='X'><Parameter/><Text>s</Text></Command>",
      "<Command Name='X'/>",
      "<Command Name='X' Type='Table'><Text>s</Text></Command>",
      "<Command Name='X'><Statement>select 1</Statement></Command>",
      "<Command Name='X' Type='StoredProc'/>",
      "<Command Name='X'><Text>s</Text><Extra/></Command>",
      "<Command Name='X' SkipWhenEmpty='b'><Parameter Path='@a'/><Text>s</Text></Command>",
      "<Command Name='X' SkipWhenEmpty='a'><Parameter Path='@a' Direction='Output'/><Text>s</Text></Command>",
      "<Command Name='X' SkipWhenEmpty=' '><Parameter Path='@a'/><Text>s</Text></Command>",
  };
  for (const char* command : bad) {
    Document doc = parse(std::string("<SQLCatalog Dialect='SQLite'>") + command + "</SQLCatalog>");
    std::string text;
    EXPECT_EQ(errorOf([&] { catalogOf(doc).Command("X"); }, &text), kCatalogFormatError) << command;
    EXPECT_EQ(text.rfind("SQL catalog command 'X': ", 0), 0u) << text;
  }
  // A catalog of a later format version is refused rather than misread.
  Document later = parse("<SQLCatalog Version='2'><Command Name='X'><Text>s</Text></Command></SQLCatalog>");
  EXPECT_EQ(errorOf([&] { catalogOf(later).Command("X"); }), kCatalogFormatError);
  // Statements belong to the SQLite dialect only: elsewhere a stored procedure is the server's.
  Document pg = parse("<SQLCatalog Dialect='PostgreSQL'><Command Name='X' Type='StoredProc'><Statement>s</Statement>"
                      "</Command></SQLCatalog>");
  EXPECT_EQ(errorOf([&] { catalogOf(pg).Command("X"); }), kCatalogFormatError);
}

TEST(SqlCatalogTest, BindValueTable) {
  Document doc = parse("<R A='1' Empty=''><E>text<b>inner</b></E><Blank/></R>");
  platform::xml::Node r = doc.documentElement();
  struct Case {
    const char* path;
    platform::db::DataTypeEnum type;
    Value expected;
  } cases[] = {
      {"@A", platform::db::adInteger, Value("1")},
      {"@Missing", platform::db::adVarChar, Value()},
      {"@Empty", platform::db::adVarChar, Value("")},
      {"@Empty", platform::db::adInteger, Value()},
      {"E", platform::db::adVarWChar, Value("text")},
      {"Blank", platform::db::adVarWChar, Value("")},
      {"/R/@A", platform::db::adVarWChar, Value("1")},
      {"", platform::db::adVarWChar, Value()},
  };
  for (const Case& c : cases) {
    CatalogParameter p;
    p.path = c.path;
    p.type = c.type;
    EXPECT_EQ(BindValue(r, p), c.expected) << c.path;
  }
  CatalogParameter p;
  p.path = "@A";
  EXPECT_TRUE(BindValue(platform::xml::Node(), p).isNull());
}

class SqliteCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    cn_ = std::make_shared<platform::db::Connection>();
    cn_->Open("Provider=SQLite;Data Source=:memory:");
    cn_->Execute("create table T (ID integer primary key, Name varchar(20) not null, Amount int)");
  }
  std::shared_ptr<platform::db::Connection> cn_;
};

// A statement-list procedure with parameters in every direction; outputs come from its last row.
TEST_F(SqliteCatalog, ParametersInEveryDirection) {
  Document doc = parse(
      "<SQLCatalog Dialect='SQLite'><Command Name='Add' Type='StoredProc' Procedure='usp_CatalogTestAdd'>"
      "<Parameter Path='@Name' Bind='Name' Type='adVarChar' Size='20'/>"
      "<Parameter Path='@Amount' Bind='Amount' Type='adInteger' Direction='InputOutput' Default='10'/>"
      "<Parameter Path='@ID' Bind='ID' Type='adInteger' Direction='Output'/>"
      "<Parameter Path='@Result' Bind='RETURN_VALUE' Type='adInteger' Direction='ReturnValue'/>"
      "<Statement ResultSet='false'>insert into T (Name, Amount) values (:Name, :Amount * 2)</Statement>"
      "<Statement>select ID, Amount, 7 as RETURN_VALUE from T where ID = last_insert_rowid()</Statement>"
      "</Command></SQLCatalog>");
  CatalogObject catalog = catalogOf(doc);
  auto add = catalog.Command("Add");
  Document request = parse("<R><Row Name='first' Amount='4'/><Row Name='second'/></R>");
  auto rows = request.selectNodes("R/Row");
  CatalogExecutor::ForThread().Execute(*add, cn_, rows.item(0));
  EXPECT_EQ(add->Parameters()[1].Value(), Value(int64_t{8}));
  EXPECT_EQ(add->Parameters()[2].Value(), Value(int64_t{1}));
  EXPECT_EQ(add->Parameters()[3].Value(), Value(int64_t{7}));
  // A missing input takes the declared default.
  CatalogExecutor::ForThread().Execute(*add, cn_, rows.item(1));
  EXPECT_EQ(add->Parameters()[1].Value(), Value(int64_t{20}));
  EXPECT_EQ(add->Parameters()[2].Value(), Value(int64_t{2}));
  // A failing call leaves nothing behind (its savepoint is rolled back).
  Document noName = parse("<Row Amount='1'/>");
  EXPECT_NE(errorOf([&] { CatalogExecutor::ForThread().Execute(*add, cn_, noName.documentElement()); }), 0);
  EXPECT_EQ(cn_->Execute("select count(*) from T")->Fields(0).GetValue().toInteger(), 2);
  // CreateCommand gives the parameters by ordinal, in catalog order, for callers that fill them themselves.
  auto cmd = CatalogExecutor::ForThread().CreateCommand(*add, cn_);
  ASSERT_EQ(cmd->GetParameters().Count(), 4);
  EXPECT_EQ(cmd->GetParameters().Item(2).Name, "ID");
}

TEST_F(SqliteCatalog, RecordsetOpensOnTheFirstResultAndValuesStayParameters) {
  cn_->Execute("insert into T (Name, Amount) values ('a', 1), ('b', 2), ('x''; drop table T; --', 3)");
  Document doc = parse(
      "<SQLCatalog Dialect='SQLite'><Command Name='Find'>"
      "<Parameter Path='@Name' Bind='Name' Type='adVarChar'/>"
      "<Text>select Name from T where Name = :Name; select count(*) as N from T</Text></Command></SQLCatalog>");
  auto find = catalogOf(doc).Command("Find");
  Document request = parse("<R Name=\"x'; drop table T; --\"/>");
  platform::db::Recordset rs;
  CatalogExecutor::ForThread().OpenRecordset(*find, rs, cn_, request.documentElement());
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Fields("Name").GetValue(), Value("x'; drop table T; --"));
  ASSERT_TRUE(rs.NextRecordset());
  EXPECT_EQ(rs.Fields("N").GetValue().toInteger(), 3);
}

// A write of a node whose named inputs hold nothing does not run; a value in any of them, or one that does not
// convert, runs it as before.
TEST_F(SqliteCatalog, SkipWhenEmptyRunsNothingForANodeWithoutValues) {
  Document doc = parse(
      "<SQLCatalog Dialect='SQLite'><Command Name='Add' SkipWhenEmpty='Name Amount'>"
      "<Parameter Path='../@Batch' Bind='Batch' Type='adInteger'/>"
      "<Parameter Path='@Name' Bind='Name' Type='adVarChar' Size='20'/>"
      "<Parameter Path='@Amount' Bind='Amount' Type='adInteger'/>"
      "<Text>insert into T (Name, Amount) values (coalesce(:Name, 'batch ' || :Batch), :Amount)</Text>"
      "</Command></SQLCatalog>");
  auto add = catalogOf(doc).Command("Add");
  struct Case {
    const char* row;
    int64_t stored;  // rows the node adds
    bool fails;
  } cases[] = {
      {"<row/>", 0, false},
      {"<row Name='' Amount=''/>", 0, false},
      {"<row Other='x'/>", 0, false},
      {"<row Name=' '/>", 1, false},
      {"<row Amount='0'/>", 1, false},
      {"<row Name='a' Amount='many'/>", 0, true},  // type mismatch
      {"<row Amount='many'/>", 0, true},
  };
  for (const Case& c : cases) {
    Document request = parse(std::string("<xml Batch='7'>") + c.row + "</xml>");
    const int64_t before = cn_->Execute("select count(*) from T")->Fields(0).GetValue().toInteger();
    const int32_t error = errorOf([&] { CatalogExecutor::ForThread().Execute(*add, cn_, request.selectSingleNode("xml/row")); });
    EXPECT_EQ(error != 0, c.fails) << c.row;
    EXPECT_EQ(cn_->Execute("select count(*) from T")->Fields(0).GetValue().toInteger() - before, c.stored) << c.row;
  }
  // Texts given directly are read as the node's would be: empty text under a text type is nothing, and so is
  // empty text under another type.
  cn_->Execute("delete from T");
  auto cmd = CatalogExecutor::ForThread().CreateCommand(*add, cn_);
  using Texts = std::vector<std::optional<std::string_view>>;
  CatalogExecutor::ForThread().Execute(*add, *cmd, Texts{"7", "", std::nullopt});
  CatalogExecutor::ForThread().Execute(*add, *cmd, Texts{"7", std::nullopt, ""});
  CatalogExecutor::ForThread().Execute(*add, *cmd, Texts{"7", std::nullopt, "3"});
  CatalogExecutor::ForThread().Execute(*add, *cmd, Texts{"8", "named", std::nullopt});
  EXPECT_EQ(cn_->Execute("select group_concat(Name || ':' || coalesce(Amount, '-'), ',') from T")->Fields(0).GetValue(),
            Value("batch 7:3,named:-"));
}

TEST_F(SqliteCatalog, CatalogOfAnotherDialectIsRefused) {
  Document doc = parse("<SQLCatalog Dialect='PostgreSQL'><Command Name='X'><Text>select 1</Text></Command></SQLCatalog>");
  auto x = catalogOf(doc).Command("X");
  std::string text;
  EXPECT_EQ(errorOf([&] { CatalogExecutor::ForThread().Execute(*x, cn_, platform::xml::Node()); }, &text),
            kCatalogDialectMismatch);
  EXPECT_EQ(text, "The SQL catalog is written for PostgreSQL but the connection uses the SQLite provider.");
}

}  // namespace
}  // namespace dataobjects
