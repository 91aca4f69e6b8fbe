#include "actions/native/undo_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>

#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/registry_view.h"
#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/text/string_utils.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr const char* kJournalHeader = "QEL native journal, owner ";
// A journal line of its own that records the run's NATIVE_ROLLBACK as it changes: "NATIVE_ROLLBACK,FALSE".
constexpr const char* kJournalRollbackMark = "NATIVE_ROLLBACK";

struct UndoState {
  std::mutex mutex;
  std::vector<NativeUndoEntry> pending;
  // The journal of the pending entries.
  std::string journalBase;
  int journalFd = -1;
  std::vector<off_t> journalLineStarts;
  off_t journalEnd = -1;  // where the descriptor stands: the journal's end
  std::string journalCreatedFolder;
  std::string journalHost;      // the journal file on the host, for the end of the process
  bool journalRollback = true;  // the NATIVE_ROLLBACK the journal names last (none written: on)
  bool journalTried = false;
  // Per log base (upper case): how many entries it held before this process first appended to it.
  // -1: the logs did not exist then.
  std::map<std::string, int64_t> runStarts;
  // LoadNativeLogs / SaveNativeLogs.
  std::string heldBase;
  std::vector<NativeUndoEntry> held;
  bool holding = false;
};

UndoState& state() {
  static UndoState* s = new UndoState;  // lives as long as the process: an abandoned worker may still log
  return *s;
}

std::string hostPath(std::string_view windowsPath) {
  uint32_t error = 0;
  auto resolved = pm::currentFileNamespace()->resolve(windowsPath, &error);
  if (!resolved) throw std::runtime_error("The path " + std::string(windowsPath) + " is not a path of this machine");
  return resolved->host.string();
}

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), 0 when unknown. With the
// pid it tells a journal's owner from a later process that got the same number.
unsigned long long processStartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  size_t pos = close + 2;
  for (int field = 3; field < 22 && pos < text.size(); ++field) {
    pos = text.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
  }
  unsigned long long value = 0;
  std::from_chars(text.data() + pos, text.data() + text.size(), value);
  return value;
}

bool processAlive(int pid, unsigned long long startTime) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  return startTime == 0 || processStartTime(pid) == startTime;
}

// The owner named by a journal's first line: process id and start time (0, 0 when it is not a journal).
std::pair<int, unsigned long long> journalOwner(const std::string& firstLine) {
  if (firstLine.rfind(kJournalHeader, 0) != 0) return {0, 0};
  const std::string rest = firstLine.substr(std::strlen(kJournalHeader));
  int pid = 0;
  unsigned long long start = 0;
  auto r = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (r.ptr < rest.data() + rest.size() && *r.ptr == ' ') std::from_chars(r.ptr + 1, rest.data() + rest.size(), start);
  return {pid, start};
}

std::string journalLine(const NativeUndoEntry& e) {
  return pt::ToCommaText({e.action, EncodeLogLine(e.data), std::to_string(e.weight), e.platform}) + "\r\n";
}


std::string readWhole(const std::string& host, bool& exists) {
  std::ifstream in(host, std::ios::binary);
  exists = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// A process that ends normally (exit, or the return from main) has finished its run: what it changed stays, and
// the entries still pending are dropped with its journal, so the next start does not take the run for a killed
// one. A killed process never gets here and leaves its journal. Children forked by this process (which end
// without exec only on a failure) leave it to its owner.
void removeJournalAtExit() {
  UndoState& s = state();
  // An abandoned engine thread may hold the lock for a moment; the process ends in any case.
  std::unique_lock lock(s.mutex, std::defer_lock);
  for (int i = 0; i < 200 && !lock.try_lock(); ++i) ::usleep(5000);
  if (s.journalFd < 0 || s.journalHost.empty()) return;
  bool exists = false;
  const auto lines = pt::SplitLines(readWhole(s.journalHost, exists));
  if (!exists || lines.empty() || journalOwner(lines[0]).first != ::getpid()) return;
  ::unlink(s.journalHost.c_str());
  ::close(s.journalFd);
  s.journalFd = -1;
  // The folder the journal had to make goes with it when nothing else came into it.
  if (!s.journalCreatedFolder.empty()) ::rmdir(std::filesystem::path(s.journalHost).parent_path().c_str());
}

// Opens (creating) the journal at the host's log base for the first entry of a batch; best effort.
void openJournal(UndoState& s) {
  if (s.journalTried) return;
  s.journalTried = true;
  try {
    s.journalBase = nativeHost().NativeLogBase();
    const std::string folder = ExtractFilePath(s.journalBase);
    if (folder.empty()) return;
    if (!DirectoryExists(folder)) {
      if (pm::SHCreateDirectoryEx(folder) != 0) return;
      s.journalCreatedFolder = IncludeBackslash(folder);
    }
    const std::string path = hostPath(s.journalBase + kNativeJournalSuffix);
    bool exists = false;
    auto lines = pt::SplitLines(readWhole(path, exists));
    if (exists && !lines.empty()) {
      // Another run of this product that is still going keeps its journal; this run keeps its entries in memory.
      auto [pid, start] = journalOwner(lines[0]);
      if (pid != 0 && pid != ::getpid() && processAlive(pid, start)) return;
    }
    int fd = pm::openFileInRoot(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    const std::string header = std::string(kJournalHeader) + std::to_string(::getpid()) + " " +
                               std::to_string(processStartTime(::getpid())) + "\r\n";
    if (!pm::writeAllBytes(fd, header)) {
      ::close(fd);
      return;
    }
    s.journalFd = fd;
    s.journalEnd = static_cast<off_t>(header.size());
    s.journalHost = path;
    s.journalRollback = true;
    s.journalLineStarts.clear();
    static const bool registered = std::atexit(removeJournalAtExit) == 0;
    (void)registered;
  } catch (const std::exception&) {
    // Without a journal the entries are still kept in memory.
  }
}

void journalAppend(UndoState& s, const NativeUndoEntry& e, bool rollback) {
  openJournal(s);
  if (s.journalFd < 0) return;
  // The descriptor is kept at the journal's end (by the writes here and by a drop's truncation), so an entry
  // needs no seek. After a failed write the end is looked up again.
  auto append = [&s](const std::string& bytes) {
    if (s.journalEnd < 0) return false;
    if (!pm::writeAllBytes(s.journalFd, bytes)) {
      s.journalEnd = ::lseek(s.journalFd, 0, SEEK_END);
      return false;
    }
    s.journalEnd += static_cast<off_t>(bytes.size());
    return true;
  };
  // The mark goes before the entry and stays when the entry is dropped: it tells what the run would do.
  if (rollback != s.journalRollback) {
    if (!append(pt::ToCommaText({kJournalRollbackMark, rollback ? "TRUE" : "FALSE"}) + "\r\n")) return;
    s.journalRollback = rollback;
  }
  const off_t at = s.journalEnd;
  if (append(journalLine(e))) s.journalLineStarts.push_back(at);
}

void journalDropLast(UndoState& s) {
  if (s.journalFd < 0 || s.journalLineStarts.empty()) return;
  const off_t start = s.journalLineStarts.back();
  if (::ftruncate(s.journalFd, start) != 0) return;
  s.journalLineStarts.pop_back();
  s.journalEnd = ::lseek(s.journalFd, start, SEEK_SET);
}

void journalClose(UndoState& s, bool remove) {
  if (s.journalFd >= 0) {
    ::close(s.journalFd);
    if (remove) {
      try {
        ::unlink(hostPath(s.journalBase + kNativeJournalSuffix).c_str());
      } catch (const std::exception&) {
      }
    }
  }
  s.journalFd = -1;
  s.journalEnd = -1;
  s.journalHost.clear();
  s.journalLineStarts.clear();
  s.journalTried = false;
  s.journalCreatedFolder.clear();
}

int64_t weightOf(std::string_view performed, std::string& undoName) {
  struct Row {
    const char* performed;
    const char* undo;
    int64_t weight;
  };
  static const Row rows[] = {
      {"Create File", kUndoDeleteFile, 1024},
      {"Register File", kUndoUnregisterFile, 102400},
      {"Share File", kUndoUnshareFile, 512},
      {"Share Self Registering File", kUndoUnshareSelfRegisteringFile, 102912},
      {"Install Assembly", "Remove Assembly", 102400},
      {"Create Service", "Delete Service", 5120},
      {"Install ODBC Driver", "Delete ODBC Driver", 10240},
      {"Set Environment", "Delete Environment", 1024},
      {"Edit INI File", "Remove INI Entry", 10240},
      {"Create ODBC DSN", "Remove ODBC DSN", 5120},
      {"Replace File", kUndoRestoreFile, 1024},
      {"Replace Registry", kUndoRestoreRegistry, 512},
      {"Replace Environment", kUndoRestoreEnvironment, 1024},
      {"Replace INI Entry", kUndoRestoreIniEntry, 10240},
  };
  for (const Row& r : rows)
    if (performed == r.performed) {
      undoName = r.undo;
      return r.weight;
    }
  undoName.clear();
  return 0;
}

void writeFour(std::string_view logBase, const std::vector<NativeUndoEntry>& entries, bool append) {
  std::string parts[4];
  for (const auto& e : entries) {
    parts[0] += e.action + "\r\n";
    parts[1] += EncodeLogLine(e.data) + "\r\n";
    parts[2] += std::to_string(e.weight) + "\r\n";
    parts[3] += e.platform + "\r\n";
  }
  std::string hosts[4];
  off_t sizes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    hosts[i] = hostPath(std::string(logBase) + kNativeLogSuffixes[i]);
    struct stat st;
    if (append && ::lstat(hosts[i].c_str(), &st) == 0) sizes[i] = st.st_size;
  }
  // Append to all four or to none: a failure cuts the files written so far back to their old length.
  for (int i = 0; i < 4; ++i) {
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    int fd = pm::openFileInRoot(hosts[i], flags, 0644);
    bool ok = fd >= 0 && pm::writeAllBytes(fd, parts[i]);
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    if (!ok) {
      const std::string reason = std::strerror(errno);
      if (append)
        for (int j = 0; j <= i; ++j) (void)::truncate(hosts[j].c_str(), sizes[j]);
      throw std::runtime_error("Unable to write the native undo log " + std::string(logBase) +
                               kNativeLogSuffixes[i] + ": " + reason);
    }
  }
}

}  // namespace

std::string EncodeLogLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "$NEWLINE$";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string DecodeLogLine(std::string_view text) {
  return pt::StringReplace(text, "$NEWLINE$", "\r\n", true, pt::CaseMode::IgnoreAscii);
}

void LogNativeUndoAction(std::string_view action, std::string_view data) {
  NativeHost& host = nativeHost();
  if (pt::AnsiSameText(host.GetVariable("NATIVE_LOGGING"), "FALSE")) return;
  NativeUndoEntry entry;
  std::vector<std::string> items;
  if (action == "Write Registry") {
    entry.action = kUndoDeleteRegistry;
    items = pt::FromCommaText(data);
    items.resize(std::max<size_t>(items.size(), 3));
    items.resize(3);
    entry.weight = 512;
    long long rootValue = 0;
    std::from_chars(items[0].data(), items[0].data() + items[0].size(), rootValue);
    const RegRoot root = static_cast<RegRoot>(static_cast<uint32_t>(static_cast<int32_t>(rootValue)));
    std::string k = ExcludeBackslash(items[1]);
    while (!RegKeyExists(root, k)) {
      size_t cut = k.rfind('\\');
      std::string p = cut == std::string::npos ? std::string() : k.substr(0, cut);
      if (p == k) break;
      items.push_back(k);
      entry.weight += 512;
      k = ExcludeBackslash(p);
    }
  } else if (action == "Create Folder") {
    entry.action = kUndoDeleteFolder;
    std::string k = ExcludeBackslash(data);
    while (!k.empty() && !DirectoryExists(k)) {
      std::string p = ExcludeBackslash(ExtractFilePath(k));
      if (p == k) break;
      items.push_back(k);
      entry.weight += 1024;
      k = p;
    }
    if (items.empty()) return;
  } else {
    entry.weight = weightOf(action, entry.action);
    if (entry.action.empty()) return;  // not an action the engine logs
    items.push_back(std::string(data));
  }
  entry.data = pt::ToCommaText(items);
  entry.platform = host.PlatformMode();
  const bool rollback = !pt::AnsiSameText(host.GetVariable("NATIVE_ROLLBACK"), "FALSE");
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  s.pending.push_back(std::move(entry));
  journalAppend(s, s.pending.back(), rollback);
}

void DropLastNativeUndo() {
  if (pt::AnsiSameText(nativeHost().GetVariable("NATIVE_LOGGING"), "FALSE")) return;
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.pending.empty()) return;
  s.pending.pop_back();
  journalDropLast(s);
}

namespace {

// The entries of the elements file, -1 when there is none.
int64_t countLogLines(std::string_view logBase) {
  bool exists = false;
  std::string text;
  try {
    text = readWhole(hostPath(std::string(logBase) + kNativeLogSuffixes[0]), exists);
  } catch (const std::exception&) {
    return -1;
  }
  return exists ? static_cast<int64_t>(pt::SplitLines(text).size()) : -1;
}

}  // namespace

size_t NativeLogRunStart(std::string_view logBase, bool* existed) {
  UndoState& s = state();
  int64_t start = 0;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.runStarts.find(pt::AnsiUpperCase(logBase));
    start = it != s.runStarts.end() ? it->second : countLogLines(logBase);
  }
  if (existed) *existed = start >= 0;
  return start < 0 ? 0 : static_cast<size_t>(start);
}

std::string AppendNativeLogs(std::string_view logBase) {
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  const std::string runKey = pt::AnsiUpperCase(logBase);
  if (!s.runStarts.count(runKey)) s.runStarts[runKey] = countLogLines(logBase);
  std::string created;
  const std::string folder = IncludeBackslash(ExtractFilePath(logBase));
  if (!DirectoryExists(folder)) {
    if (s.pending.empty()) return {};
    uint32_t rc = pm::SHCreateDirectoryEx(folder);
    if (rc != 0 && rc != pm::kErrorAlreadyExists)
      throw std::runtime_error("Unable to create the folder " + folder + " of the native undo log");
    created = folder;
  }
  writeFour(logBase, s.pending, true);
  if (created.empty() && !s.journalCreatedFolder.empty() &&
      pt::AnsiSameText(s.journalCreatedFolder, folder))
    created = s.journalCreatedFolder;
  s.pending.clear();
  journalClose(s, true);
  return created;
}

std::vector<NativeUndoEntry> PendingNativeUndo() {
  std::lock_guard lock(state().mutex);
  return state().pending;
}

size_t PendingNativeUndoCount() {
  std::lock_guard lock(state().mutex);
  return state().pending.size();
}

std::vector<NativeUndoEntry> ReadNativeLogs(std::string_view logBase) {
  std::vector<std::string> files[4];
  for (int i = 0; i < 4; ++i) {
    bool exists = false;
    std::string text = readWhole(hostPath(std::string(logBase) + kNativeLogSuffixes[i]), exists);
    if (!exists)
      throw std::runtime_error("The native undo log " + std::string(logBase) + kNativeLogSuffixes[i] +
                               " is missing");
    files[i] = pt::SplitLines(text);
  }
  if (files[0].size() != files[1].size() || files[0].size() != files[2].size() || files[0].size() != files[3].size())
    throw std::runtime_error("The native undo logs at " + std::string(logBase) +
                             " do not match: their four files hold " + std::to_string(files[0].size()) + ", " +
                             std::to_string(files[1].size()) + ", " + std::to_string(files[2].size()) + " and " +
                             std::to_string(files[3].size()) + " entries");
  std::vector<NativeUndoEntry> entries(files[0].size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].action = files[0][i];
    entries[i].data = DecodeLogLine(files[1][i]);
    std::from_chars(files[2][i].data(), files[2][i].data() + files[2][i].size(), entries[i].weight);
    entries[i].platform = files[3][i];
  }
  return entries;
}

void WriteNativeLogs(std::string_view logBase, const std::vector<NativeUndoEntry>& entries) {
  const std::string folder = IncludeBackslash(ExtractFilePath(logBase));
  if (!DirectoryExists(folder)) {
    uint32_t rc = pm::SHCreateDirectoryEx(folder);
    if (rc != 0 && rc != pm::kErrorAlreadyExists)
      throw std::runtime_error("Unable to create the folder " + folder + " of the native undo log");
  }
  writeFour(logBase, entries, false);
}

void LoadNativeLogs(std::string_view logBase) {
  auto entries = ReadNativeLogs(logBase);
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  s.heldBase = std::string(logBase);
  s.held = std::move(entries);
  s.holding = true;
}

void SaveNativeLogs() {
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.holding) return;
  WriteNativeLogs(s.heldBase, s.held);
  s.held.clear();
  s.holding = false;
}

NativeJournal ReadNativeJournal(std::string_view logBase) {
  NativeJournal journal;
  bool exists = false;
  std::string text;
  try {
    text = readWhole(hostPath(std::string(logBase) + kNativeJournalSuffix), exists);
  } catch (const std::exception&) {
    return journal;
  }
  auto lines = pt::SplitLines(text);
  if (!exists || lines.empty()) return journal;
  journal.owner = journalOwner(lines[0]).first;
  if (journal.owner == 0) return journal;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto items = pt::FromCommaText(lines[i]);
    if (items.size() == 2 && items[0] == kJournalRollbackMark) {
      journal.rollback = !pt::AnsiSameText(items[1], "FALSE");
      continue;
    }
    if (items.size() != 4) continue;  // a line the killed run did not finish
    NativeUndoEntry e;
    e.action = items[0];
    e.data = DecodeLogLine(items[1]);
    std::from_chars(items[2].data(), items[2].data() + items[2].size(), e.weight);
    e.platform = items[3];
    journal.entries.push_back(std::move(e));
  }
  return journal;
}

NativeJournal ReadDeadNativeJournal(std::string_view logBase) {
  std::string path;
  try {
    path = hostPath(std::string(logBase) + kNativeJournalSuffix);
  } catch (const std::exception&) {
    return {};
  }
  bool exists = false;
  std::string text = readWhole(path, exists);
  if (!exists) return {};
  auto lines = pt::SplitLines(text);
  const auto [pid, start] = lines.empty() ? std::pair<int, unsigned long long>{0, 0} : journalOwner(lines[0]);
  if (pid == 0 || pid == ::getpid() || processAlive(pid, start)) return {};
  return ReadNativeJournal(logBase);
}

void RemoveNativeJournal(std::string_view logBase) {
  try {
    ::unlink(hostPath(std::string(logBase) + kNativeJournalSuffix).c_str());
  } catch (const std::exception&) {
  }
}

namespace {

// Where each complete line of a log file ends (the offset after its line end), split as SplitLines splits: at
// CR LF, LF or a lone CR. A last line without a line end is not complete: an append was killed while writing it.
std::vector<size_t> completeLineEnds(std::string_view text) {
  std::vector<size_t> ends;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) break;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
    ends.push_back(start);
  }
  return ends;
}

}  // namespace

bool MendNativeLogs(std::string_view logBase) {
  std::string hosts[4], texts[4];
  std::vector<size_t> ends[4];
  for (int i = 0; i < 4; ++i) {
    bool exists = false;
    try {
      hosts[i] = hostPath(std::string(logBase) + kNativeLogSuffixes[i]);
    } catch (const std::exception&) {
      return false;
    }
    texts[i] = readWhole(hosts[i], exists);
    if (!exists) return false;
    ends[i] = completeLineEnds(texts[i]);
  }
  size_t common = ends[0].size();
  for (int i = 1; i < 4; ++i) common = std::min(common, ends[i].size());
  bool cut = false;
  for (int i = 0; i < 4; ++i) {
    const size_t keep = common == 0 ? 0 : ends[i][common - 1];
    if (keep == texts[i].size()) continue;
    if (::truncate(hosts[i].c_str(), static_cast<off_t>(keep)) == 0) cut = true;
  }
  return cut;
}

void AppendEntriesToNativeLogs(std::string_view logBase, const std::vector<NativeUndoEntry>& entries) {
  const std::string folder = IncludeBackslash(ExtractFilePath(logBase));
  if (!DirectoryExists(folder)) {
    uint32_t rc = pm::SHCreateDirectoryEx(folder);
    if (rc != 0 && rc != pm::kErrorAlreadyExists)
      throw std::runtime_error("Unable to create the folder " + folder + " of the native undo log");
  }
  writeFour(logBase, entries, true);
}

std::vector<NativeUndoEntry> RecoverNativeJournal(std::string_view logBase) {
  NativeJournal journal = ReadDeadNativeJournal(logBase);
  if (journal.owner == 0) return {};
  // The killed run may have died inside its append: what it left half written goes first (its journal holds it).
  MendNativeLogs(logBase);
  if (!journal.entries.empty()) AppendEntriesToNativeLogs(logBase, journal.entries);
  RemoveNativeJournal(logBase);
  return journal.entries;
}

void ResetNativeUndoForTesting() {
  UndoState& s = state();
  std::lock_guard lock(s.mutex);
  s.pending.clear();
  journalClose(s, false);
  s.held.clear();
  s.holding = false;
  s.runStarts.clear();
}

}  // namespace actions
