// Catalog commands of the PostgreSQL dialect through the ODBC provider: reads into rowset documents, writes with
// output values written back, and a COM+ transaction that aborts leaving no row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/odbc_tests/pg_server.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/com/object_context.h"
#include "platform/db/connection.h"
#include "platform/machine/test_support.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
namespace app = modMTSAppDO;
using platform::xml::Document;

std::string postgres() { return testing::postgresServer(""); }

constexpr const char* kCatalog = R"(<SQLCatalog Dialect="PostgreSQL">
  <Command Name="SoldiersSEL">
    <Parameter Path="@UPC" Bind="UPC" Type="adVarChar" Size="8"/>
    <Text>select ssn as "SSN", name as "Name", upc as "UPC", ets as "ETSDate" from soldiers where upc = ? order by ssn</Text>
  </Command>
  <Command Name="SoldierINS" Type="StoredProc" Procedure="soldier_ins">
    <Parameter Path="@SSN" Bind="p_ssn" Type="adVarChar" Size="9"/>
    <Parameter Path="@Name" Bind="p_name" Type="adVarChar" Size="30"/>
    <Parameter Path="../@UPC" Bind="p_upc" Type="adVarChar" Size="8"/>
    <Parameter Path="@ID" Bind="p_id" Type="adInteger" Direction="Output"/>
  </Command>
</SQLCatalog>)";

class PostgresCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = postgres();
    ASSERT_FALSE(base_.empty()) << "the PostgreSQL fixture is not running";
    platform::db::Connection admin;
    admin.Open(base_);
    admin.Execute(
        "drop schema if exists dataobjects_catalog cascade; create schema dataobjects_catalog;"
        "create table dataobjects_catalog.soldiers (id serial primary key, ssn varchar(9) not null unique, "
        "name varchar(30) not null, upc varchar(8) not null, ets timestamp);"
        "insert into dataobjects_catalog.soldiers (ssn, name, upc, ets) values "
        "('900000001', 'Archer', 'W1AAA1', '2028-06-30'), ('900000002', 'Baker', 'W1AAA1', null), "
        "('900000003', 'Cole', 'W1AAA0', null);"
        "create function dataobjects_catalog.soldier_ins(p_ssn varchar, p_name varchar, p_upc varchar, out p_id integer) "
        "language sql as $$ insert into dataobjects_catalog.soldiers (ssn, name, upc) values (p_ssn, p_name, p_upc) "
        "returning id $$");
    const fs::path catalog = machine_.root() / "catalog_pg.xml";
    std::ofstream(catalog) << kCatalog;
    contract::WriteApplicationValue("PgTessaly", contract::kSqlCatalog, catalog.string());
    contract::WriteApplicationValue("PgTessaly", contract::kCnString,
                                    EncryptionFunction(base_ + "ConnSettings={set search_path to dataobjects_catalog};"));
  }

  int64_t count(const std::string& where) {
    platform::db::Connection cn;
    cn.Open(base_);
    return cn.Execute("select count(*) from dataobjects_catalog.soldiers where " + where)->Fields(0).GetValue().toInteger();
  }

  platform::machine::TestMachine machine_;
  std::string base_;
};

TEST_F(PostgresCatalog, ReadGivesTheRowsetDocument) {
  Document doc = app::LoadAndOpen(nullptr, "PgTessaly", "<Unit UPC='W1AAA1'/>", "SoldiersSEL", "Unit", "");
  auto rows = doc.selectNodes("xml/rs:data/z:row");
  ASSERT_EQ(rows.length(), 2u);
  EXPECT_EQ(*rows.item(0).getAttribute("Name"), "Archer");
  EXPECT_EQ(*rows.item(0).getAttribute("ETSDate"), "2028-06-30T00:00:00");
  EXPECT_FALSE(rows.item(1).getAttribute("ETSDate"));
  EXPECT_EQ(app::LoadAndOpenXML(nullptr, "PgTessaly", "<Unit UPC='W1AAA1'/>", "SoldiersSEL", "Unit", ""), doc.xml());
}

TEST_F(PostgresCatalog, WriteReturnsEachNodesOutputValues) {
  Document out = app::LoadAndExecuteMultiple(
      nullptr, "PgTessaly", "<Unit UPC='W1AAB0'><S SSN='900000004' Name='Diaz' ID=''/><S SSN='900000005' Name='Evans' ID=''/></Unit>",
      "SoldierINS", "Unit/S");
  auto nodes = out.selectNodes("Unit/S");
  ASSERT_EQ(nodes.length(), 2u);
  int first = std::stoi(*nodes.item(0).getAttribute("ID"));
  EXPECT_EQ(std::stoi(*nodes.item(1).getAttribute("ID")), first + 1);
  EXPECT_EQ(count("upc = 'W1AAB0'"), 2);
}

TEST_F(PostgresCatalog, AbortedTransactionLeavesNoRow) {
  auto context = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
  {
    platform::com::ContextCall call(context);
    // The second node repeats an SSN: the unique key fails it after the first node has been written.
    EXPECT_THROW(app::LoadAndExecuteMultiple(context, "PgTessaly",
                                             "<Unit UPC='W1AAC0'><S SSN='900000006' Name='Fox' ID=''/>"
                                             "<S SSN='900000001' Name='Again' ID=''/></Unit>",
                                             "SoldierINS", "Unit/S"),
                 platform::com::ComError);
    context->SetAbort();
  }
  EXPECT_EQ(count("upc = 'W1AAC0'"), 0);
  // Outside a transaction the first node's row stands.
  EXPECT_THROW(app::LoadAndExecuteMultiple(nullptr, "PgTessaly",
                                           "<Unit UPC='W1AAC0'><S SSN='900000006' Name='Fox' ID=''/>"
                                           "<S SSN='900000001' Name='Again' ID=''/></Unit>",
                                           "SoldierINS", "Unit/S"),
               platform::com::ComError);
  EXPECT_EQ(count("upc = 'W1AAC0'"), 1);
}

}  // namespace
}  // namespace dataobjects
