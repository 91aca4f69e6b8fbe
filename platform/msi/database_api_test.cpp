#include "platform/msi/database_api.h"

#include <gtest/gtest.h>

#include "platform/machine/test_support.h"
#include "platform/msi/msi_test_support.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;

class DatabaseApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path out = m::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    package_ = testing::placeInMachine(testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
  }
  std::string value(MSIHANDLE db, const std::string& property) {
    MSIHANDLE view = 0, params = MsiCreateRecord(1), rec = 0;
    MsiRecordSetString(params, 1, property);
    std::string out = "<none>";
    if (MsiDatabaseOpenView(db, "SELECT `Value` FROM `Property` WHERE `Property`=?", &view) == 0 &&
        MsiViewExecute(view, params) == 0 && MsiViewFetch(view, &rec) == 0)
      MsiRecordGetString(rec, 1, &out);
    MsiCloseHandle(rec);
    MsiCloseHandle(params);
    MsiCloseHandle(view);
    return out;
  }
  m::TestMachine machine_;
  std::string package_;
};

TEST_F(DatabaseApiTest, UpdatesAFetchedRowByItsPrimaryKeyAndCommits) {
  uint32_t before = MsiOpenHandleCount();
  MSIHANDLE db = 0;
  ASSERT_EQ(MsiOpenDatabase(package_, kDbOpenTransact, &db), kErrorSuccess);
  // The view selects only Attributes; the Component key is fetched along for the update.
  MSIHANDLE view = 0;
  ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT `Attributes` FROM `Component`", &view), kErrorSuccess);
  ASSERT_EQ(MsiViewExecute(view, 0), kErrorSuccess);
  MSIHANDLE rec = 0;
  ASSERT_EQ(MsiViewFetch(view, &rec), kErrorSuccess);
  EXPECT_EQ(MsiRecordGetFieldCount(rec), 1u);
  EXPECT_EQ(MsiRecordGetInteger(rec, 1), 0);
  EXPECT_EQ(MsiRecordSetInteger(rec, 1, 256), kErrorSuccess);
  EXPECT_EQ(MsiViewModify(view, kModifyUpdate, rec), kErrorSuccess);
  MSIHANDLE next = 0;
  EXPECT_EQ(MsiViewFetch(view, &next), kErrorNoMoreItems);
  MsiCloseHandle(rec);
  MsiViewClose(view);
  MsiCloseHandle(view);
  // A value with a quote and a line break travels as a parameter, unchanged.
  MSIHANDLE insert = 0, params = MsiCreateRecord(2);
  MsiRecordSetString(params, 1, "NOTE");
  MsiRecordSetString(params, 2, "it's\r\nhere");
  ASSERT_EQ(MsiDatabaseOpenView(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", &insert), kErrorSuccess);
  EXPECT_EQ(MsiViewExecute(insert, params), kErrorSuccess);
  MsiCloseHandle(insert);
  MsiCloseHandle(params);
  ASSERT_EQ(MsiDatabaseCommit(db), kErrorSuccess);
  MsiCloseHandle(db);

  ASSERT_EQ(MsiOpenDatabase(package_, kDbOpenReadOnly, &db), kErrorSuccess);
  EXPECT_EQ(value(db, "NOTE"), "it's\r\nhere");
  ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT `Component`, `Attributes` FROM `Component`", &view), kErrorSuccess);
  ASSERT_EQ(MsiViewExecute(view, 0), kErrorSuccess);
  ASSERT_EQ(MsiViewFetch(view, &rec), kErrorSuccess);
  EXPECT_EQ(MsiRecordGetInteger(rec, 2), 256);
  // Read-only: updates are refused.
  MsiRecordSetInteger(rec, 2, 0);
  EXPECT_EQ(MsiViewModify(view, kModifyUpdate, rec), kErrorFunctionFailed);
  MsiCloseHandle(rec);
  MsiCloseHandle(view);
  MsiCloseHandle(db);
  EXPECT_EQ(MsiOpenHandleCount(), before);
}

TEST_F(DatabaseApiTest, SummaryInformationReadsAndPersists) {
  MSIHANDLE db = 0, si = 0;
  ASSERT_EQ(MsiOpenDatabase(package_, kDbOpenTransact, &db), kErrorSuccess);
  ASSERT_EQ(MsiGetSummaryInformation(db, 1, &si), kErrorSuccess);
  uint32_t type = 0, chars = 260;
  std::string text;
  ASSERT_EQ(MsiSummaryInfoGetProperty(si, 7, &type, nullptr, nullptr, &text, &chars), kErrorSuccess);
  EXPECT_EQ(type, kVtLpstr);
  EXPECT_EQ(text, "Intel;1033");
  uint32_t small = 3;
  EXPECT_EQ(MsiSummaryInfoGetProperty(si, 7, &type, nullptr, nullptr, &text, &small), kErrorMoreData);
  EXPECT_EQ(text, "In");
  EXPECT_EQ(small, 10u);
  EXPECT_EQ(MsiSummaryInfoSetProperty(si, 7, kVtLpstr, 0, 0, "x64;1033"), kErrorSuccess);
  EXPECT_EQ(MsiSummaryInfoSetProperty(si, 15, kVtI4, 8, 0, ""), kErrorSuccess);
  EXPECT_EQ(MsiSummaryInfoPersist(si), kErrorSuccess);
  EXPECT_EQ(MsiDatabaseCommit(db), kErrorSuccess);
  MsiCloseHandle(si);
  MsiCloseHandle(db);
  ASSERT_EQ(MsiOpenDatabase(package_, kDbOpenReadOnly, &db), kErrorSuccess);
  ASSERT_EQ(MsiGetSummaryInformation(db, 0, &si), kErrorSuccess);
  int32_t words = 0;
  EXPECT_EQ(MsiSummaryInfoGetProperty(si, 7, &type, nullptr, nullptr, &text), kErrorSuccess);
  EXPECT_EQ(text, "x64;1033");
  EXPECT_EQ(MsiSummaryInfoGetProperty(si, 15, &type, &words, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(type, kVtI4);
  EXPECT_EQ(words, 8);
  MsiCloseHandle(si);
  MsiCloseHandle(db);
}

TEST_F(DatabaseApiTest, ErrorsAreWin32Codes) {
  MSIHANDLE db = 0, view = 0;
  EXPECT_EQ(MsiOpenDatabase("C:\\setup\\missing.msi", kDbOpenTransact, &db), kErrorOpenFailed);
  EXPECT_EQ(MsiDatabaseOpenView(12345, "SELECT * FROM `Property`", &view), kErrorInvalidHandle);
  ASSERT_EQ(MsiOpenDatabase(package_, kDbOpenTransact, &db), kErrorSuccess);
  EXPECT_EQ(MsiDatabaseOpenView(db, "SELEKT nothing", &view), kErrorBadQuerySyntax);
  // A statement that fails (the property exists) reports it and changes nothing.
  MSIHANDLE insert = 0;
  ASSERT_EQ(MsiDatabaseOpenView(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES ('APPNAME', 'x')", &insert), 0u);
  EXPECT_NE(MsiViewExecute(insert, 0), kErrorSuccess);
  MsiCloseHandle(insert);
  EXPECT_EQ(value(db, "APPNAME"), "Demo");
  MSIHANDLE keys = 0;
  ASSERT_EQ(MsiDatabaseGetPrimaryKeys(db, "FeatureComponents", &keys), kErrorSuccess);
  std::string k1, k2;
  MsiRecordGetString(keys, 1, &k1);
  MsiRecordGetString(keys, 2, &k2);
  EXPECT_EQ(k1 + "," + k2, "Feature_,Component_");
  MsiCloseHandle(keys);
  EXPECT_EQ(MsiCloseHandle(db), kErrorSuccess);
  EXPECT_EQ(MsiCloseHandle(db), kErrorInvalidHandle);
}

}  // namespace
}  // namespace platform::msi
