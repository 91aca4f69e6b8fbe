#include "platform/msi/cabinet.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace platform::msi {
namespace {

// libgcab decompresses each chosen entry into memory (extraction without a folder); we write the bytes out
// ourselves, one entry at a time: the file is made, filled and dated through one descriptor, and the entry's
// bytes are let go as soon as they are on disk, so that no more than one entry is held at once.
struct ExtractState {
  const std::set<std::string>* wanted;
  const std::filesystem::path* folder;
  std::map<std::string, ExtractedEntry>* extracted;
  std::set<std::string> chosen;
  std::vector<std::pair<std::string, GCabFile*>> pending;  // chosen entries not written yet
  unsigned next = 0;
  int error = 0;  // errno of the first write that failed
};

bool programImage(const char* data, size_t size) {
  return (size >= 4 && std::memcmp(data, "\177ELF", 4) == 0) || (size >= 2 && std::memcmp(data, "#!", 2) == 0);
}

std::optional<int64_t> entryDate(GCabFile* file) {
  GDateTime* date = gcab_file_get_date_time(file);
  if (!date) return std::nullopt;
  const int64_t seconds = g_date_time_to_unix(date);
  g_date_time_unref(date);
  return seconds;
}

// Writes one entry; false (with state->error) when the disk refused it.
bool writeEntry(ExtractState* state, const std::string& entry, GCabFile* file, GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::filesystem::path path = *state->folder / ("e" + std::to_string(++state->next));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    state->error = errno;
    return false;
  }
  int failure = 0;
  // Windows runs any program file it is allowed to read; on the machine a program image needs the execute
  // bits, which a cabinet does not carry.
  if (programImage(data, size) && ::fchmod(fd, 0755) != 0) failure = errno;
  for (gsize done = 0; !failure && done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else done += static_cast<gsize>(n);
  }
  ExtractedEntry out{path, static_cast<int64_t>(size), {}};
  if (!failure) {
    // The file keeps its date in the cabinet as its last write, as the installer's copies do.
    const std::optional<int64_t> date = entryDate(file);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(date.value_or(0)), 0}};
    struct stat st{};
    if (date && ::futimens(fd, times) == 0) out.written = times[1];
    else if (::fstat(fd, &st) == 0) out.written = st.st_mtim;
    else failure = errno;
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) {
    state->error = failure;
    return false;
  }
  (*state->extracted)[entry] = std::move(out);
  return true;
}

// Writes the chosen entries that libgcab has finished; an entry is finished when all its bytes are there.
bool writeFinished(ExtractState* state) {
  for (auto it = state->pending.begin(); it != state->pending.end();) {
    GBytes* bytes = gcab_file_get_bytes(it->second);
    if (!bytes || g_bytes_get_size(bytes) != gcab_file_get_size(it->second)) {
      ++it;
      continue;
    }
    if (!writeEntry(state, it->first, it->second, bytes)) return false;
    GBytes* none = g_bytes_new(nullptr, 0);
    gcab_file_set_bytes(it->second, none);
    g_bytes_unref(none);
    it = state->pending.erase(it);
  }
  return true;
}

gboolean chooseEntry(GCabFile* file, gpointer data) {
  auto* state = static_cast<ExtractState*>(data);
  // The entry chosen before this one is complete by now.
  if (state->error || !writeFinished(state)) return FALSE;
  const gchar* name = gcab_file_get_name(file);
  if (!name || !state->wanted->count(name) || state->chosen.count(name)) return FALSE;
  state->chosen.insert(name);
  state->pending.emplace_back(name, file);
  return TRUE;
}

}  // namespace

CabinetResult extractCabinet(const std::string& cabinet, const std::set<std::string>& wanted,
                             const std::filesystem::path& folder, std::map<std::string, ExtractedEntry>* extracted) {
  GInputStream* in = g_memory_input_stream_new_from_data(cabinet.data(), static_cast<gssize>(cabinet.size()), nullptr);
  GCabCabinet* cab = gcab_cabinet_new();
  GError* error = nullptr;
  CabinetResult result = CabinetResult::Extracted;
  ExtractState state{&wanted, &folder, extracted, {}, {}, 0, 0};
  if (!gcab_cabinet_load(cab, in, nullptr, &error) ||
      !gcab_cabinet_extract(cab, nullptr, chooseEntry, nullptr, &state, nullptr, &error) || state.error ||
      !writeFinished(&state) || !state.pending.empty()) {
    result = CabinetResult::Unreadable;
  }
  // A failed write is the disk's fault, not the cabinet's.
  if (state.error == ENOSPC || state.error == EDQUOT) result = CabinetResult::DiskFull;
  else if (state.error) result = CabinetResult::Unreadable;
  if (error) g_error_free(error);
  g_object_unref(cab);
  g_object_unref(in);
  return result;
}

}  // namespace platform::msi
