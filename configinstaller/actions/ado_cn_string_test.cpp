#include "configinstaller/actions/ado_cn_string.h"

#include <gtest/gtest.h>

#include "configinstaller/actions/registry_values.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "platform/db/connection_string.h"
#include "platform/text/ansi_codepage.h"

namespace configinstaller {
namespace {

constexpr const char* kSql = "Provider=SQLOLEDB;OLE DB Services = -2;";

TEST(ADOCNStringTest, ComposesEachKindInItsFixedOrder) {
  struct Case {
    int kind, auth;
    const char *server, *database, *login, *password, *file, *system;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "localhost", "", "", "", "", "", std::string(kSql) + "Data Source=localhost;Initial Catalog=;"},
      {0, 0, "s", "T", "sa", "", "", "", std::string(kSql) + "Data Source=s;Initial Catalog=T;User ID=sa;Password=;"},
      {0, 1, "s", "T", "sa", "pw", "", "", std::string(kSql) + "Data Source=s;Initial Catalog=T;Integrated Security=SSPI;"},
      {0, 2, "s", "", "u", "p", "", "", std::string(kSql) + "Data Source=s;Initial Catalog=;User ID=u;Password=p;"},
      {0, 0, "s", "", " ", "p", "", "", std::string(kSql) + "Data Source=s;Initial Catalog=;User ID= ;Password=p;"},
      {3, 0, "orcl", "T", "u", "p", "", "sys.mdw", "Provider=MSDAORA;Data Source=orcl;User ID=u;Password=p;"},
      {1, 0, "", "", "u", "p", "a.mdb", "sys.mdw",
       "Provider=Microsoft.Jet.OLEDB.3.51;Jet OLEDB:System Database=sys.mdw;Data Source=a.mdb;User ID=u;Password=p;"},
      {2, 0, "", "", "", "", "a.mdb", "   ", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;"},
      {4, 0, "s", "T", "u", "p", "", "", "User ID=u;Password=p;"},
      {-1, 0, "s", "T", "", "", "", "", ""},
      {-1, 1, "s", "T", "", "", "", "", "Integrated Security=SSPI;"},
  };
  for (const auto& c : cases) {
    ADOCNString cn;
    cn.ConnectionType = c.kind;
    cn.AuthenticationType = c.auth;
    cn.Server = c.server;
    cn.Database = c.database;
    cn.LoginID = c.login;
    cn.Password = c.password;
    cn.DBFileName = c.file;
    cn.AccessSystemDB = c.system;
    EXPECT_EQ(cn.ConnectionString(), c.expected) << "kind " << c.kind << " auth " << c.auth;
  }
}

TEST(ADOCNStringTest, ParsesByContainmentOfTheValueType) {
  const std::string s = std::string(kSql) + "Data Source=srv;Initial Catalog=;User ID=app;Password=p=q ;";
  const ADOCNString cn;
  struct Case {
    const char *type, *expected;
  };
  const Case cases[] = {{"Data Source", "srv"}, {"data SOURCE", "srv"},      {"Initial Catalog", ""},
                        {"User ID", "app"},     {"Password", "p=q "},        {"Services", " -2"},
                        {"ID", "SQLOLEDB"},     {"Integrated Security", ""}, {"", "SQLOLEDB"}};
  for (const auto& c : cases) EXPECT_EQ(cn.ParseValueFromCNString(s, c.type, "App"), c.expected) << c.type;
  EXPECT_EQ(cn.ParseValueFromCNString("", "Data Source"), "");
  EXPECT_EQ(cn.ParseValueFromCNString("a;NoEquals;b=c", "Equals"), "NoEquals");
}

// Every value written by either builder reads back as it was, through the parser here and through platform/db,
// and adds or changes no pair.
TEST(ADOCNStringTest, ValuesReadBackAsTheBuildersWroteThem) {
  struct Case {
    const char* value;
    const char* db;  // what platform/db reads back, when it trims an unquoted value's outer blanks
  } cases[] = {
      {"a;b", nullptr},      {"it's", nullptr},     {"say \"hi\"", nullptr}, {"{x}", nullptr},
      {"both'\";", nullptr}, {" {x", nullptr},      {"\t{y}", nullptr},     {"  {", nullptr},
      {"\r\n{z", nullptr},   {" x", "x"},           {"x}", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string value = c.value;
    const std::string db = c.db ? c.db : c.value;
    ADOCNString server;
    server.Server = value;
    server.LoginID = "app";
    ADOCNString password;
    password.Server = "srv";
    password.LoginID = "app";
    password.Password = value;
    struct Built {
      std::string text, key;
      size_t pairs;
    } built[] = {{"User ID=app;Password=" + ConnectionStringValue(value) + ";Data Source=srv;", "Password", 3},
                 {server.ConnectionString(), "Data Source", 6},
                 {password.ConnectionString(), "Password", 6}};
    for (const Built& b : built) {
      EXPECT_EQ(ADOCNString().ParseValueFromCNString(b.text, b.key), value) << b.text;
      EXPECT_EQ(ADOCNString().ParseValueFromCNString(b.text, "User ID"), "app") << b.text;
      platform::db::ConnectionString parsed;
      ASSERT_NO_THROW(parsed = platform::db::ConnectionString::parse(b.text)) << b.text;
      EXPECT_EQ(parsed.value(b.key), db) << b.text;
      EXPECT_EQ(parsed.value("User ID"), "app") << b.text;
      EXPECT_EQ(parsed.pairs().size(), b.pairs) << b.text;
    }
  }
  // Plain values keep the composed form.
  ADOCNString plain;
  plain.Server = "srv";
  plain.LoginID = "a b";
  plain.Password = "x=y";
  EXPECT_EQ(plain.ConnectionString(), std::string(kSql) + "Data Source=srv;Initial Catalog=;User ID=a b;Password=x=y;");
}

TEST(ScramblerTest, PlinthScramblesWhatTheDataObjectsUnscramble) {
  ADOCNString cn;
  cn.Server = "db01\\prod";
  cn.Database = "Tessaly";
  cn.LoginID = "app";
  cn.Password = "p;w'1~";
  const std::string plain = cn.ConnectionString();
  const std::string stored = modCeasarEncryption::EncryptionFunction(plain);
  const std::string codes = platform::text::Utf8ToAnsi(stored);
  ASSERT_EQ(codes.size(), plain.size());
  for (unsigned char c : codes) EXPECT_TRUE(c >= 1 && c <= 128) << int(c);
  EXPECT_EQ(dataobjects::DecryptionFunction(stored), plain);
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction(stored), plain);
}

TEST(ScramblerTest, PlinthUnscramblerKeepsBlanksAndAnswersEmptyForNothingStored) {
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction(""), "");
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction("   "), "");
  const std::string padded = modCeasarEncryption::EncryptionFunction(" x ");
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction(padded), " x ");
  EXPECT_EQ(dataobjects::DecryptionFunction(padded), "x");
  // A letter above code 128 comes back 128 lower.
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction(modCeasarEncryption::EncryptionFunction("caf\xC3\xA9")), "cafi");
}

}  // namespace
}  // namespace configinstaller
