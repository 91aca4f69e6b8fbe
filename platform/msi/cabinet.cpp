#include "platform/msi/cabinet.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform::msi {
namespace {

struct ExtractState {
  const std::set<std::string>* wanted;
  std::map<std::string, std::string> names;  // entry -> extract name
  std::map<std::string, int64_t> dates;      // entry -> its date in the cabinet (Unix seconds)
  unsigned next = 0;
};

gboolean chooseEntry(GCabFile* file, gpointer data) {
  auto* state = static_cast<ExtractState*>(data);
  const gchar* name = gcab_file_get_name(file);
  if (!name || !state->wanted->count(name) || state->names.count(name)) return FALSE;
  std::string safe = "e" + std::to_string(++state->next);
  gcab_file_set_extract_name(file, safe.c_str());
  state->names.emplace(name, safe);
  if (GDateTime* date = gcab_file_get_date_time(file)) {
    state->dates.emplace(name, g_date_time_to_unix(date));
    g_date_time_unref(date);
  }
  return TRUE;
}

// Windows runs any program file it is allowed to read; on the machine a program image (an ELF executable or a
// script with "#!") needs the execute bits, which a cabinet does not carry. The file keeps its date from the
// cabinet as its last write, as the installer's copies do. One open of the file does both.
void finishEntry(const std::filesystem::path& file, const int64_t* date) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  char head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  if ((got == 4 && std::memcmp(head, "\177ELF", 4) == 0) || (got >= 2 && std::memcmp(head, "#!", 2) == 0))
    ::fchmod(fd, 0755);
  if (date) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*date), 0}};
    ::futimens(fd, times);
  }
  ::close(fd);
}

}  // namespace

CabinetResult extractCabinet(const std::string& cabinet, const std::set<std::string>& wanted,
                             const std::filesystem::path& folder,
                             std::map<std::string, std::filesystem::path>* extracted) {
  GInputStream* in = g_memory_input_stream_new_from_data(cabinet.data(), static_cast<gssize>(cabinet.size()), nullptr);
  GCabCabinet* cab = gcab_cabinet_new();
  GError* error = nullptr;
  CabinetResult result = CabinetResult::Extracted;
  ExtractState state{&wanted, {}, {}, 0};
  if (!gcab_cabinet_load(cab, in, nullptr, &error)) {
    result = CabinetResult::Unreadable;
  } else {
    GFile* dir = g_file_new_for_path(folder.c_str());
    if (!gcab_cabinet_extract_simple(cab, dir, chooseEntry, &state, nullptr, &error)) {
      // A failed write is the disk's fault, not the cabinet's.
      const bool full = error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NO_SPACE;
      result = full ? CabinetResult::DiskFull : CabinetResult::Unreadable;
    }
    g_object_unref(dir);
  }
  if (error) g_error_free(error);
  g_object_unref(cab);
  g_object_unref(in);
  if (result != CabinetResult::Extracted) return result;
  for (const auto& [entry, safe] : state.names) {
    const auto date = state.dates.find(entry);
    std::filesystem::path file = folder / safe;
    finishEntry(file, date == state.dates.end() ? nullptr : &date->second);
    (*extracted)[entry] = std::move(file);
  }
  return CabinetResult::Extracted;
}

}  // namespace platform::msi
