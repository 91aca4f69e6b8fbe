#include "platform/msi/cabinet.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::msi {
namespace {

// libgcab decompresses each chosen entry into memory (extraction without a folder). An entry is whole when the
// next one is chosen (or the extraction ends); it goes to the sink then and its bytes are let go.
struct ExtractState {
  const std::unordered_set<std::string>* wanted;
  const std::function<bool(const CabinetEntry&)>* sink;
  GCancellable* cancel;
  std::unordered_set<std::string> chosen;
  std::vector<std::pair<std::string, GCabFile*>> pending;  // chosen entries not handed over yet
  bool stopped = false;
};

std::optional<int64_t> entryDate(GCabFile* file) {
  GDateTime* date = gcab_file_get_date_time(file);
  if (!date) return std::nullopt;
  const int64_t seconds = g_date_time_to_unix(date);
  g_date_time_unref(date);
  return seconds;
}

// Hands the finished entries to the sink; false when it asked to stop.
bool handOver(ExtractState* state) {
  for (auto it = state->pending.begin(); it != state->pending.end();) {
    GBytes* bytes = gcab_file_get_bytes(it->second);
    if (!bytes || g_bytes_get_size(bytes) != gcab_file_get_size(it->second)) {
      ++it;
      continue;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const CabinetEntry entry{it->first, std::string_view(data ? data : "", size), entryDate(it->second)};
    const bool more = (*state->sink)(entry);
    GBytes* none = g_bytes_new(nullptr, 0);
    gcab_file_set_bytes(it->second, none);
    g_bytes_unref(none);
    it = state->pending.erase(it);
    if (!more) {
      state->stopped = true;
      g_cancellable_cancel(state->cancel);
      return false;
    }
  }
  return true;
}

gboolean chooseEntry(GCabFile* file, gpointer data) {
  auto* state = static_cast<ExtractState*>(data);
  if (state->stopped || !handOver(state)) return FALSE;
  const gchar* name = gcab_file_get_name(file);
  if (!name || !state->wanted->count(name) || !state->chosen.insert(name).second) return FALSE;
  state->pending.emplace_back(name, file);
  return TRUE;
}

bool programImage(std::string_view bytes) { return bytes.starts_with("\177ELF") || bytes.starts_with("#!"); }

}  // namespace

CabinetResult extractCabinet(const std::string& cabinet, const std::unordered_set<std::string>& wanted,
                             const std::function<bool(const CabinetEntry&)>& sink) {
  GInputStream* in = g_memory_input_stream_new_from_data(cabinet.data(), static_cast<gssize>(cabinet.size()), nullptr);
  GCabCabinet* cab = gcab_cabinet_new();
  GCancellable* cancel = g_cancellable_new();
  GError* error = nullptr;
  ExtractState state{&wanted, &sink, cancel, {}, {}, false};
  const bool read = gcab_cabinet_load(cab, in, nullptr, &error) &&
                    gcab_cabinet_extract(cab, nullptr, chooseEntry, nullptr, &state, cancel, &error);
  const bool whole = !state.stopped && handOver(&state) && state.pending.empty();
  const CabinetResult result = state.stopped ? CabinetResult::Stopped
                               : read && whole ? CabinetResult::Extracted
                                               : CabinetResult::Unreadable;
  if (error) g_error_free(error);
  g_object_unref(cancel);
  g_object_unref(cab);
  g_object_unref(in);
  return result;
}

int writeEntryAt(int folder, const std::string& name, const CabinetEntry& entry, struct timespec* written) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  int failure = 0;
  if (programImage(entry.bytes) && ::fchmod(fd, 0755) != 0) failure = errno;
  for (size_t done = 0; !failure && done < entry.bytes.size();) {
    const ssize_t n = ::write(fd, entry.bytes.data() + done, entry.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (!failure) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(entry.date.value_or(0)), 0}};
    struct stat st{};
    if (entry.date && ::futimens(fd, times) == 0) *written = times[1];
    else if (::fstat(fd, &st) == 0) *written = st.st_mtim;
    else failure = errno;
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) ::unlinkat(folder, name.c_str(), 0);
  return failure;
}

}  // namespace platform::msi
