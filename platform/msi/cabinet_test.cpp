#include "platform/msi/cabinet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libgcab.h>
#include <unistd.h>

#include <fstream>
#include <utility>
#include <vector>

#include "platform/machine/test_support.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;

constexpr int64_t kDate = 1262347200;  // 2010-01-01 12:00 UTC, a time the cabinet format can hold

// A compressed cabinet of the named entries, all dated kDate.
std::string cabinetOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  GCabCabinet* cab = gcab_cabinet_new();
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
  gcab_cabinet_add_folder(cab, folder, nullptr);
  GDateTime* date = g_date_time_new_from_unix_utc(kDate);
  for (const auto& [name, content] : entries) {
    GBytes* bytes = g_bytes_new(content.data(), content.size());
    GCabFile* file = gcab_file_new_with_bytes(name.c_str(), bytes);
    gcab_file_set_date_time(file, date);
    gcab_folder_add_file(folder, file, FALSE, nullptr, nullptr);
    g_object_unref(file);
    g_bytes_unref(bytes);
  }
  g_date_time_unref(date);
  GOutputStream* out = g_memory_output_stream_new_resizable();
  EXPECT_TRUE(gcab_cabinet_write_simple(cab, out, nullptr, nullptr, nullptr, nullptr));
  g_output_stream_close(out, nullptr, nullptr);
  auto* memory = G_MEMORY_OUTPUT_STREAM(out);
  std::string data(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                   g_memory_output_stream_get_data_size(memory));
  g_object_unref(out);
  g_object_unref(folder);
  g_object_unref(cab);
  return data;
}

struct Seen {
  std::string name, bytes;
  std::optional<int64_t> date;
};

const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"readme", "plain text\n"}, {"skipped", "not wanted"}, {"tool", "#!/bin/sh\necho hi\n"}, {"empty", ""}};

// The wanted entries reach the sink once each, in the cabinet's order, with their bytes and dates; a sink that
// answers false stops the extraction at that entry.
TEST(Cabinet, HandsOverTheWantedEntriesInOrderAndStopsWhenAsked) {
  const std::string cab = cabinetOf(kEntries);
  std::vector<Seen> seen;
  auto collect = [&](const CabinetEntry& e) {
    seen.push_back({std::string(e.name), std::string(e.bytes), e.date});
    return true;
  };
  ASSERT_EQ(extractCabinet(cab, {"tool", "readme", "absent", "empty"}, collect), CabinetResult::Extracted);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "readme");
  EXPECT_EQ(seen[0].bytes, "plain text\n");
  EXPECT_EQ(seen[1].name, "tool");
  EXPECT_EQ(seen[1].bytes, kEntries[2].second);
  EXPECT_EQ(seen[1].date.value_or(0), kDate);
  EXPECT_EQ(seen[2].name, "empty");  // an empty entry is handed over too
  EXPECT_EQ(seen[2].bytes, "");

  seen.clear();
  EXPECT_EQ(extractCabinet(cab, {"readme", "tool"}, [&](const CabinetEntry& e) { return collect(e), false; }),
            CabinetResult::Stopped);
  EXPECT_EQ(seen.size(), 1u);
}

// Data that is no cabinet, or a cabinet cut short, is unreadable (no crash), and an entry that the data does not
// hold whole never reaches the sink.
TEST(Cabinet, DamagedDataIsUnreadable) {
  const std::string cab = cabinetOf(kEntries);
  for (const std::string& data : {std::string("not a cabinet at all"), cab.substr(0, cab.size() - 20), std::string()}) {
    std::vector<std::string> partial;
    const CabinetResult got = extractCabinet(data, {"readme", "skipped", "tool"}, [&](const CabinetEntry& e) {
      for (const auto& [name, content] : kEntries)
        if (name == e.name && content != e.bytes) partial.push_back(name);
      return true;
    });
    EXPECT_EQ(got, CabinetResult::Unreadable) << data.size() << " bytes";
    EXPECT_TRUE(partial.empty()) << data.size() << " bytes: " << partial.front();
  }
}

// An entry written out keeps its cabinet date as its last write, and only a program image gets the execute
// bits; a name that is taken is refused and the file there stays as it was.
TEST(Cabinet, AnEntryIsWrittenDatedAndExecutableOnlyWhenAProgram) {
  const std::filesystem::path dir = m::testTempFolder() / "cabinet-entries";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::string text = "plain text\n", script = kEntries[2].second;
  struct timespec written{};
  EXPECT_EQ(writeEntryAt(folder, "readme", {"readme", text, kDate}, &written), 0);
  EXPECT_EQ(written.tv_sec, kDate);
  EXPECT_EQ(writeEntryAt(folder, "tool", {"tool", script, kDate}, &written), 0);
  struct stat st{};
  ASSERT_EQ(::stat((dir / "readme").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, kDate);
  EXPECT_EQ(st.st_size, static_cast<off_t>(text.size()));
  EXPECT_EQ(st.st_mode & 0111, 0u);
  ASSERT_EQ(::stat((dir / "tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  EXPECT_EQ(writeEntryAt(folder, "readme", {"readme", "other bytes", std::nullopt}, &written), EEXIST);
  std::ifstream in(dir / "readme");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  ::close(folder);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::msi
