#include "platform/msi/change_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/windows_path.h"
#include "platform/machine/test_support.h"
#include "platform/msi/registration.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;

constexpr uint32_t kView = m::kKeyWow64_64Key;

std::string text(const std::string& key, const std::string& name) {
  return readText(m::HKEY_LOCAL_MACHINE, kView, key, name).value_or("<missing>");
}

bool keyExists(const std::string& key) {
  m::HKEY h = 0;
  if (m::RegOpenKeyEx(m::HKEY_LOCAL_MACHINE, key, 0, m::kKeyRead | kView, &h) != m::kErrorSuccess) return false;
  m::RegCloseKey(h);
  return true;
}

std::string sz(const std::string& s) { return s + std::string(1, '\0'); }

// The journal keeps the keys it writes values in open for the run: a key that goes behind its back (deleted by
// another program, or by the journal's own tree deletion) is made again, journalled, and the rollback still puts
// everything back as it was.
TEST(ChangeJournal, AKeyDeletedBehindAnOpenHandleIsMadeAgainAndRolledBack) {
  m::TestMachine machine;
  const std::string key = "SOFTWARE\\Journalled\\Inner";
  {
    m::HKEY h = 0;
    ASSERT_EQ(m::RegCreateKeyEx(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Journalled", 0, m::kKeyAllAccess | kView, &h), 0);
    const std::string old = sz("old");
    ASSERT_EQ(m::RegSetValueEx(h, "Kept", m::RegType::Sz, reinterpret_cast<const uint8_t*>(old.data()),
                               static_cast<uint32_t>(old.size())), 0);
    m::RegCloseKey(h);
  }
  ChangeJournal journal;
  ASSERT_TRUE(journal.begin());
  ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, key, "A", m::RegType::Sz, sz("1")), 0);
  ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, "SOFTWARE\\Journalled", "Kept", m::RegType::Sz, sz("new")), 0);

  // Another program deletes the key the journal holds open.
  ASSERT_EQ(m::RegDeleteKeyEx(m::HKEY_LOCAL_MACHINE, key, kView), 0);
  ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, key, "B", m::RegType::Sz, sz("2")), 0);
  EXPECT_EQ(text(key, "B"), "2");
  EXPECT_EQ(text(key, "A"), "<missing>");

  // The journal's own deletion of the tree, then a value in it again.
  ASSERT_EQ(journal.deleteTree(m::HKEY_LOCAL_MACHINE, kView, key), 0);
  EXPECT_FALSE(keyExists(key));
  ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, key, "C", m::RegType::Sz, sz("3")), 0);
  EXPECT_EQ(text(key, "C"), "3");

  journal.rollback();
  EXPECT_FALSE(keyExists(key));
  EXPECT_EQ(text("SOFTWARE\\Journalled", "Kept"), "old");
}

// Inside a registry write batch the journal keeps its lines until the batch commits: whenever a change can be
// seen by another program, the line that undoes it is in the journal file. The rollback still undoes them.
TEST(ChangeJournal, ABatchedChangeIsInTheJournalFileBeforeItIsCommitted) {
  m::TestMachine machine;
  const std::string key = "SOFTWARE\\Batched";
  ChangeJournal journal;
  ASSERT_TRUE(journal.begin());
  const auto file = m::resolveWindowsPath(journal.folder() + "rollback.rbs");
  ASSERT_TRUE(file);
  auto journalled = [&](const std::string& name) {
    std::ifstream in(*file);
    const std::string lines(std::istreambuf_iterator<char>(in), {});
    return lines.find("\t" + name + "\t0\t") != std::string::npos;
  };
  auto seenElsewhere = [&](const std::string& name) {
    std::string got;
    std::thread([&] {
      got = text(key, name);
      m::store::closeThreadConnection();
    }).join();
    return got != "<missing>";
  };
  int commits = 0;
  {
    m::store::WriteBatch batch([&] { return ++commits, journal.writeDeferred(); });
    journal.deferBatchedRegistryLines(true);
    ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, key, "A", m::RegType::Sz, sz("1")), 0);
    EXPECT_FALSE(seenElsewhere("A"));
    m::store::flushWriteBatch();
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(seenElsewhere("A"));
    EXPECT_TRUE(journalled("A"));
    ASSERT_EQ(journal.setValue(m::HKEY_LOCAL_MACHINE, kView, key, "B", m::RegType::Sz, sz("2")), 0);
    EXPECT_TRUE(batch.close());
    journal.deferBatchedRegistryLines(false);
  }
  EXPECT_EQ(commits, 2);
  EXPECT_TRUE(seenElsewhere("B"));
  EXPECT_TRUE(journalled("B"));
  journal.rollback();
  EXPECT_FALSE(keyExists(key));
}

}  // namespace
}  // namespace platform::msi
