#include "platform/machine/sqlite_store.h"

#include <gtest/gtest.h>

#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

// Loading this library switches off SQLite's allocation statistics before SQLite starts (they cost a
// process-wide lock at every allocation). Had SQLite started first, the statistic would count the open store.
TEST(SqliteStore, SqliteKeepsNoAllocationStatisticsInAProcessOfOurs) {
  TestMachine machine;
  SqliteStore store(machine.root() / "statistics.db", "create table if not exists t (a text)");
  SqliteStore::Statement insert(store.handle(), "insert into t (a) values (?)");
  for (int i = 0; i < 100; ++i) {
    insert.bind(1, std::string(200, 'x')).run();
    insert.reset();
  }
  SqliteStore::Statement count(store.handle(), "select count(*) from t");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 100);
  EXPECT_EQ(sqlite3_memory_used(), 0);
  EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

}  // namespace
}  // namespace platform::machine
