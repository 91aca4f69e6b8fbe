#include "actions/msi/package_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/machine/test_support.h"
#include "platform/msi/database_api.h"
#include "platform/msi/msi_test_support.h"

namespace actions::msi {
namespace {

namespace m = platform::machine;
namespace pm = platform::msi;

std::string decode(std::string_view s) {
  std::string out(s);
  for (size_t p; (p = out.find("$NEWLINE$")) != std::string::npos;) out.replace(p, 9, "\r\n");
  return out;
}

class PackageEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path out = m::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    package_ = pm::testing::placeInMachine(pm::testing::buildPackage("edits", out), "C:\\setup\\edits.msi");
  }
  // Column values of a table, one text line per row ("a|b|c").
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    pm::MSIHANDLE db = 0, view = 0, rec = 0;
    if (pm::MsiOpenDatabase(package_, pm::kDbOpenReadOnly, &db) != 0) return out;
    if (pm::MsiDatabaseOpenView(db, sql, &view) == 0 && pm::MsiViewExecute(view, 0) == 0) {
      while (pm::MsiViewFetch(view, &rec) == 0) {
        std::string line;
        for (uint32_t f = 1; f <= pm::MsiRecordGetFieldCount(rec); ++f) {
          std::string s;
          pm::MsiRecordGetString(rec, f, &s);
          line += (f > 1 ? "|" : "") + s;
        }
        out.push_back(line);
        pm::MsiCloseHandle(rec);
      }
    }
    std::sort(out.begin(), out.end());  // libmsi orders strings by their pool index, not by text
    pm::MsiCloseHandle(view);
    pm::MsiCloseHandle(db);
    return out;
  }
  std::string summary(uint32_t property) {
    pm::MSIHANDLE db = 0, si = 0;
    pm::MsiOpenDatabase(package_, pm::kDbOpenReadOnly, &db);
    pm::MsiGetSummaryInformation(db, 0, &si);
    std::string text;
    int32_t number = 0;
    uint32_t type = 0;
    pm::MsiSummaryInfoGetProperty(si, property, &type, &number, nullptr, &text);
    pm::MsiCloseHandle(si);
    pm::MsiCloseHandle(db);
    return type == pm::kVtLpstr ? text : std::to_string(number);
  }
  void run(const std::string& sql) {
    pm::MSIHANDLE db = 0, view = 0;
    ASSERT_EQ(pm::MsiOpenDatabase(package_, pm::kDbOpenTransact, &db), 0u);
    ASSERT_EQ(pm::MsiDatabaseOpenView(db, sql, &view), 0u) << sql;
    ASSERT_EQ(pm::MsiViewExecute(view, 0), 0u) << sql;
    pm::MsiCloseHandle(view);
    pm::MsiDatabaseCommit(db);
    pm::MsiCloseHandle(db);
  }
  m::TestMachine machine_;
  std::string package_;
};

TEST_F(PackageEditsTest, TheQueueLandsInThePropertyTable) {
  InstanceChange none;
  none.decodeNewlines = decode;
  EXPECT_TRUE(MsiPropertyQueueAbsent());
  QueueMsiProperty("AAAAAAA01", "TRUE");
  QueueMsiProperty("PAAAAAAA01_1", "it's O'Brien");
  QueueMsiProperty("PAAAAAAA01_2", "line one$NEWLINE$line two");
  QueueMsiProperty("PAAAAAAA01_3", "first");
  QueueMsiProperty("PAAAAAAA01_3", "second");
  EXPECT_EQ(QueuedMsiProperties().size(), 5u);
  ApplyMsiPropertyQueue(package_, none);
  EXPECT_TRUE(MsiPropertyQueueAbsent());
  std::map<std::string, std::string> props;
  for (const std::string& r : rows("SELECT `Property`, `Value` FROM `Property`")) props[r.substr(0, r.find('|'))] = r.substr(r.find('|') + 1);
  EXPECT_EQ(props["AAAAAAA01"], "TRUE");
  EXPECT_EQ(props["PAAAAAAA01_1"], "it$QUOTE$s O$QUOTE$Brien");
  EXPECT_EQ(props["PAAAAAAA01_2"], "line one\r\nline two");
  EXPECT_EQ(props["PAAAAAAA01_3"], "second");
  // Applying again without a queue changes nothing.
  ApplyMsiPropertyQueue(package_, none);
  EXPECT_EQ(props.size(), rows("SELECT `Property` FROM `Property`").size());
}

TEST_F(PackageEditsTest, AnInstanceGetsNewCodesWithTheLastEntry) {
  bool regenerated = false;
  std::string transformed;
  int guid = 0;
  InstanceChange instance;
  instance.requested = true;
  instance.componentIdsRegenerated = &regenerated;
  instance.productCode = "{99999999-0000-0000-0000-000000000001}";
  instance.revisionCode = "{99999999-0000-0000-0000-000000000002}";
  instance.transformedPackage = &transformed;
  instance.newGuid = [&] { return "{ABCDEF00-0000-0000-0000-00000000000" + std::to_string(++guid) + "}"; };
  instance.decodeNewlines = decode;
  std::string oldPackageCode = summary(9);
  // An empty queue: only the component codes change.
  ApplyMsiPropertyQueue(package_, instance);
  EXPECT_TRUE(regenerated);
  EXPECT_EQ(rows("SELECT `ComponentId` FROM `Component` WHERE `Component`='First'")[0].substr(0, 9), "{ABCDEF00");
  EXPECT_EQ(summary(9), oldPackageCode);
  EXPECT_EQ(rows("SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'")[0], "{33333333-2222-3333-4444-555555555555}");
  EXPECT_TRUE(transformed.empty());
  // With entries the last one brings the instance's product and package codes; components stay regenerated once.
  QueueMsiProperty("X", "1");
  ApplyMsiPropertyQueue(package_, instance);
  EXPECT_EQ(guid, 3);
  EXPECT_EQ(summary(9), instance.revisionCode);
  EXPECT_EQ(rows("SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'")[0], instance.productCode);
  EXPECT_EQ(transformed, package_);
}

TEST_F(PackageEditsTest, PlatformModeSetsTheTemplateAndTheComponentBits) {
  run("UPDATE `Component` SET `Attributes`=512 WHERE `Component`='Second'");
  SetPackagePlatform(package_, "x64");
  EXPECT_EQ(summary(7), "x64;1033");
  EXPECT_EQ(rows("SELECT `Component`, `Attributes` FROM `Component`"),
            (std::vector<std::string>{"First|256", "Menu|260", "Second|0"}));
  // Already x64: the components stay as they are.
  run("UPDATE `Component` SET `Attributes`=0 WHERE `Component`='First'");
  SetPackagePlatform(package_, "x64");
  EXPECT_EQ(rows("SELECT `Attributes` FROM `Component` WHERE `Component`='First'")[0], "0");
  SetPackagePlatform(package_, "Win32");
  EXPECT_EQ(summary(7), "Intel;1033");
  EXPECT_EQ(rows("SELECT `Component`, `Attributes` FROM `Component`"),
            (std::vector<std::string>{"First|0", "Menu|4", "Second|0"}));
  SetPackageWordCount(package_);
  EXPECT_EQ(summary(15), "8");
}

TEST_F(PackageEditsTest, RenamesShortcutsAndProgIdsByTheirKeys) {
  RenameMsiShortcuts(package_, {"MenuDir", "Lisez-moi", "Lisez l'aide", "Partial"});
  EXPECT_EQ(rows("SELECT `Name`, `Description` FROM `Shortcut`")[0], "Lisez-moi|Lisez l'aide");
  run("CREATE TABLE `ProgId` (`ProgId` CHAR(255) NOT NULL, `ProgId_Parent` CHAR(255), `Class_` CHAR(38), "
      "`Description` CHAR(255), `Icon_` CHAR(72), `IconIndex` INT PRIMARY KEY `ProgId`)");
  run("CREATE TABLE `Extension` (`Extension` CHAR(255) NOT NULL, `Component_` CHAR(72) NOT NULL, `ProgId_` CHAR(255), "
      "`MIME_` CHAR(64), `Feature_` CHAR(38) NOT NULL PRIMARY KEY `Extension`, `Component_`)");
  run("INSERT INTO `ProgId` (`ProgId`, `Description`) VALUES ('Edits.Doc', 'Document')");
  run("INSERT INTO `ProgId` (`ProgId`, `ProgId_Parent`, `Description`) VALUES ('Edits.Doc.1', 'Edits.Doc', 'Version')");
  run("INSERT INTO `Extension` (`Extension`, `Component_`, `ProgId_`, `Feature_`) VALUES ('edt', 'First', 'Edits.Doc', 'Complete')");
  RenameMsiProgIds(package_, {"Edits.Doc", "Editions.Doc", "Dokument"});
  EXPECT_EQ(rows("SELECT `ProgId`, `ProgId_Parent`, `Description` FROM `ProgId`"),
            (std::vector<std::string>{"Editions.Doc||Dokument", "Edits.Doc.1|Editions.Doc|Version"}));
  EXPECT_EQ(rows("SELECT `ProgId_` FROM `Extension`")[0], "Editions.Doc");
  // A package that cannot be opened is left alone.
  RenameMsiProgIds("C:\\setup\\missing.msi", {"a", "b", "c"});
  SetPackagePlatform("C:\\setup\\missing.msi", "x64");
}

}  // namespace
}  // namespace actions::msi
