#include "platform/db/connection_string.h"

#include <gtest/gtest.h>

#include "platform/db/db_error.h"

namespace platform::db {
namespace {

struct ParseCase {
  const char* text;
  std::vector<std::pair<std::string, std::string>> pairs;
};

TEST(ConnectionString, ParsesPairsQuotesBracesAndBlanks) {
  const ParseCase cases[] = {
      {"", {}},
      {";;  ; ", {}},
      {"Provider=SQLOLEDB;Data Source=srv;Initial Catalog=Tessaly;",
       {{"Provider", "SQLOLEDB"}, {"Data Source", "srv"}, {"Initial Catalog", "Tessaly"}}},
      {"  User ID = sa  ;  Password =  x y  ", {{"User ID", "sa"}, {"Password", "x y"}}},
      {"Password=\"a;b\"\"c\";X=1", {{"Password", "a;b\"c"}, {"X", "1"}}},
      {"Password='it''s; here'", {{"Password", "it's; here"}}},
      {"Password=\" padded \"", {{"Password", " padded "}}},
      {"Driver={PostgreSQL Unicode};PWD={p;w}}d}", {{"Driver", "PostgreSQL Unicode"}, {"PWD", "p;w}d"}}},
      {"OLE DB Services = -2;Empty=;", {{"OLE DB Services", "-2"}, {"Empty", ""}}},
      {"a=1;A=2;b=3", {{"a", "2"}, {"b", "3"}}},  // a key given twice: first place, last value
      {"Key=va=lue", {{"Key", "va=lue"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto cs = ConnectionString::parse(c.text);
    EXPECT_EQ(cs.pairs(), c.pairs);
    // What toString writes parses back to the same pairs.
    EXPECT_EQ(ConnectionString::parse(cs.toString()).pairs(), c.pairs);
    EXPECT_EQ(ConnectionString::parse(cs.toOdbcString()).pairs(), c.pairs);
  }
}

TEST(ConnectionString, KeysAreCaseInsensitiveWithSynonyms) {
  auto cs = ConnectionString::parse("data source=Srv;UID=me;pwd=secret;DATABASE=db");
  EXPECT_EQ(cs.get("Data Source"), "Srv");
  EXPECT_EQ(cs.first(cs_keys::kUser), "me");
  EXPECT_EQ(cs.first(cs_keys::kPassword), "secret");
  EXPECT_EQ(cs.first(cs_keys::kDatabase), "db");
  EXPECT_FALSE(cs.get("Provider").has_value());
  EXPECT_EQ(cs.value("Provider", "SQLite"), "SQLite");
}

TEST(ConnectionString, MalformedStringsFailWithoutShowingTheirText) {
  for (const char* text : {"Password=\"hunter2", "Password={hunter2", "hunter2", "=hunter2",
                           "Password=\"hunter2\"x"}) {
    SCOPED_TRACE(text);
    try {
      ConnectionString::parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const DbError& e) {
      EXPECT_EQ(e.hresult(), error_number::kInvalidArgument);
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
  }
}

TEST(ConnectionString, RedactedFormHidesEverySecret) {
  auto cs = ConnectionString::parse("Server=s;User ID=sa;Password=p@ss;pwd=two;Jet OLEDB:Database Password=three");
  std::string shown = cs.redacted();
  for (const char* secret : {"p@ss", "two", "three"}) EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
  EXPECT_NE(shown.find("User ID=sa"), std::string::npos);
  EXPECT_EQ(cs.secrets(), (std::vector<std::string>{"p@ss", "two", "three"}));
  EXPECT_EQ(redactSecrets("login p@ss failed for p@ss", cs.secrets()), "login ******** failed for ********");
}

}  // namespace
}  // namespace platform::db
