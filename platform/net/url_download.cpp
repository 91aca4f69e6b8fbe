#include "platform/net/url_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/net/http_client.h"

namespace platform::net {
namespace {

namespace pm = platform::machine;

constexpr char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr long kDefaultReceiveTimeoutMs = 3600000;

std::mutex& OptionsMutex() {
  static std::mutex m;
  return m;
}
std::string& OptionUser() {
  static std::string s;
  return s;
}
std::string& OptionPassword() {
  static std::string s;
  return s;
}

long ReceiveTimeoutMs() {
  pm::HKEY key = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, kInternetSettings, 0, pm::kKeyRead, &key) != 0)
    return kDefaultReceiveTimeoutMs;
  std::uint32_t value = 0, size = sizeof value;
  pm::RegType type = pm::RegType::None;
  const long rc = pm::RegQueryValueEx(key, "ReceiveTimeout", &type, reinterpret_cast<std::uint8_t*>(&value), &size);
  pm::RegCloseKey(key);
  if (rc != 0 || type != pm::RegType::Dword || size != sizeof value || value == 0) return kDefaultReceiveTimeoutMs;
  return static_cast<long>(std::min<std::uint32_t>(value, 0x7fffffff));
}

// The cache name of an address: its last path component (query and fragment cut), "[1]" before the extension.
std::string CacheName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  std::string name = path.substr(path.rfind('/') + 1);
  std::string safe;
  for (char ch : name)
    safe += (static_cast<unsigned char>(ch) < 32 || std::string_view("<>:\"/\\|?*%").find(ch) != std::string_view::npos)
                ? '_'
                : ch;
  if (safe.empty() || safe == "." || safe == "..") safe = "index.htm";
  const auto dot = safe.rfind('.');
  return dot == std::string::npos || dot == 0 ? safe + "[1]" : safe.substr(0, dot) + "[1]" + safe.substr(dot);
}

std::string CacheFolderOf(const std::string& url) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : url.substr(0, url.find('#'))) h = (h ^ ch) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", h);
  std::string cache;
  if (pm::SHGetFolderPath(pm::kCsidlInternetCache, &cache) != pm::kSOk || cache.empty()) return {};
  if (cache.back() != '\\') cache += '\\';
  return cache + "Content.IE5\\" + hex + "\\";
}

HResult FailureOf(const HttpResponse& r) {
  if (r.stopped) return kEAbort;
  if (r.curl_code == 28) return kInetEConnectionTimeout;                 // CURLE_OPERATION_TIMEDOUT
  if (r.curl_code == 3 || r.curl_code == 1) return kInetEInvalidUrl;    // CURLE_URL_MALFORMAT, UNSUPPORTED_PROTOCOL
  if (r.status == 0) return kInetECannotConnect;
  if (r.status == 401 || r.status == 407) return kInetEAuthenticationRequired;
  if (r.status == 404 || r.status == 410) return kInetEResourceNotFound;
  return kInetEDownloadFailure;
}

// The caller's callback, when there is one: progress reports and the end of the binding.
struct Binding {
  BindStatusCallback* callback;
  HResult Report(std::uint64_t pos, std::uint64_t max, std::uint32_t status, const std::string& text) const {
    return callback ? callback->OnProgress(pos, max, status, text) : kSOk;
  }
  HResult Stop(HResult result) const {
    if (callback) callback->OnStopBinding(result, result == kSOk ? std::string() : ResultText(result));
    return result;
  }
};

// The start every transfer shares: the binding begins, the address, the login and the target's folder are taken,
// and the first statuses go out. Nothing (with *result) when it ends there.
struct Start {
  std::string address;
  std::filesystem::path host;  // the target's host path
  HttpSettings settings;
};
std::optional<Start> Begin(const std::string& url, const std::string& windowsTarget, const Binding& bind,
                           HResult* result) {
  auto report = [&bind](std::uint32_t status, const std::string& text) { return bind.Report(0, 0, status, text); };
  if (bind.callback && bind.callback->OnStartBinding() != kSOk) {
    *result = kEAbort;
    return std::nullopt;
  }
  Start start;
  start.address = url.substr(0, url.find('#'));
  if (start.address.empty()) {
    *result = kInetEInvalidUrl;
    return std::nullopt;
  }
  const auto host = pm::resolveWindowsPath(windowsTarget);
  if (!host) {
    *result = kEFail;
    return std::nullopt;
  }
  start.host = *host;
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  start.settings.agent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)";
  start.settings.stall_timeout_ms = ReceiveTimeoutMs();
  {
    std::lock_guard<std::mutex> lock(OptionsMutex());
    start.settings.user = OptionUser();
    start.settings.password = OptionPassword();
  }
  if (report(kBindFindingResource, start.address) != kSOk || report(kBindConnecting, start.address) != kSOk ||
      report(kBindSendingRequest, "") != kSOk) {
    *result = kEAbort;
    return std::nullopt;
  }
  return start;
}

// Why a block was not written.
struct WriteState {
  bool diskFull = false;
  bool writeFailed = false;
};
// Writes one block at the descriptor's position, first making sure the disk keeps its reserve.
bool WriteBlock(int fd, const char* data, std::size_t size, WriteState& state) {
  if (!DiskHasRoomFor(fd, static_cast<std::int64_t>(size))) {
    state.diskFull = true;
    return false;
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      state.writeFailed = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The result of a transfer that was not stopped by the caller's callback.
HResult ResultOf(const HttpResponse& r, const WriteState& w, bool closed) {
  if (r.status >= 400) {
    HttpResponse answered;
    answered.status = r.status;
    return FailureOf(answered);
  }
  if (w.diskFull) return kEOutOfDiskSpace;
  if (w.writeFailed || !closed) return kEFail;
  if (!r.Complete()) return r.stopped ? kInetEDownloadFailure : FailureOf(r);
  return kSOk;
}

// Downloads `url` into the host file of `windowsTarget` through a ".part" file beside it.
HResult DownloadWhole(const std::string& url, const std::string& windowsTarget, BindStatusCallback* callback) {
  const Binding bind{callback};
  auto report = [&bind](std::uint64_t pos, std::uint64_t max, std::uint32_t status, const std::string& text) {
    return bind.Report(pos, max, status, text);
  };
  auto stop = [&bind](HResult result) { return bind.Stop(result); };
  HResult early = kSOk;
  std::optional<Start> start = Begin(url, windowsTarget, bind, &early);
  if (!start) return stop(early);
  const std::string& address = start->address;
  const std::filesystem::path* host = &start->host;
  std::error_code ec;
  const std::filesystem::path part = host->string() + ".part";
  const int fd = pm::openFileInRoot(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return stop(kEFail);

  bool begun = false, cancelled = false;
  WriteState written;
  const HttpResponse r = HttpGet(address, start->settings, std::nullopt,
                                 [&](const HttpResponse& head, const char* data, std::size_t size) {
    const std::uint64_t max = head.content_length > 0 ? static_cast<std::uint64_t>(head.content_length) : 0;
    if (!begun) {
      begun = true;
      if (head.status >= 400) return false;
      const std::string type = head.Header("Content-Type");
      if ((!type.empty() && report(0, max, kBindMimeTypeAvailable, type) != kSOk) ||
          report(0, max, kBindBeginDownloadData, address) != kSOk) {
        cancelled = true;
        return false;
      }
      // The declared length must fit on the disk before any of it is written.
      if (head.content_length > 0 && !DiskHasRoomFor(fd, head.content_length)) {
        written.diskFull = true;
        return false;
      }
    }
    if (!WriteBlock(fd, data, size, written)) return false;
    if (report(static_cast<std::uint64_t>(head.body_bytes) + size, max, kBindDownloadingData, address) != kSOk) {
      cancelled = true;
      return false;
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  HResult result = cancelled && r.status < 400 ? kEAbort : ResultOf(r, written, closed);
  if (result == kSOk) {
    std::filesystem::rename(part, *host, ec);
    if (ec) result = kEFail;
  }
  if (result != kSOk) {
    std::filesystem::remove(part, ec);
    return stop(result);
  }
  const std::uint64_t total = static_cast<std::uint64_t>(r.body_bytes);
  if (report(total, total, kBindEndDownloadData, address) != kSOk) return stop(kEAbort);
  return stop(kSOk);
}

// A cache entry's record, "entry.txt" in the address's cache folder (no cache file is named so: theirs all carry
// "[1]"): whose data the folder holds, whether they are whole, the resource's length and the server's validators.
// It is written before the first byte of a transfer lands, so data without a record, or with another address's,
// are never continued.
struct EntryRecord {
  std::string address;
  std::string name;
  bool complete = false;
  std::int64_t length = -1;  // the whole resource, when the server declared it
  std::string etag;          // ETag and Last-Modified of the answer the data came with
  std::string modified;
};
constexpr char kRecordName[] = "entry.txt";
constexpr std::size_t kLongestValidator = 256;

std::optional<EntryRecord> ReadRecord(const std::filesystem::path& file) {
  const int fd = pm::openFileInRoot(file, O_RDONLY, 0);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 16384;) text.append(buffer, n);
  ::close(fd);
  EntryRecord record;
  bool state = false;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    const std::string line = text.substr(from, to - from);
    from = to + 1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "address") record.address = value;
    else if (key == "name") record.name = value;
    else if (key == "state") state = true, record.complete = value == "complete";
    else if (key == "etag") record.etag = value;
    else if (key == "modified") record.modified = value;
    else if (key == "length") {
      char* end = nullptr;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (end && *end == '\0' && !value.empty() && n >= -1) record.length = n;
    }
  }
  if (!state || record.address.empty() || record.name.empty()) return std::nullopt;
  return record;
}

// Written whole under another name and renamed over the old record.
bool WriteRecord(const std::filesystem::path& file, const EntryRecord& record) {
  const std::string text = "address=" + record.address + "\nname=" + record.name +
                           "\nstate=" + (record.complete ? "complete" : "partial") +
                           "\nlength=" + std::to_string(record.length) + "\netag=" + record.etag +
                           "\nmodified=" + record.modified + "\n";
  const std::filesystem::path next = file.string() + ".new";
  const int fd = pm::openFileInRoot(next, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  WriteState state;
  const bool ok = WriteBlock(fd, text.data(), text.size(), state);
  if (::close(fd) != 0 || !ok) return false;
  std::error_code ec;
  std::filesystem::rename(next, file, ec);
  return !ec;
}

// A validator the server sent, kept when it is one line of printable text of reasonable length.
std::string Validator(const HttpResponse& r, std::string_view name) {
  std::string value = r.Header(name);
  if (value.size() > kLongestValidator) return {};
  for (unsigned char ch : value)
    if (ch < 32 || ch > 126) return {};
  return value;
}

// Downloads `url` into its cache entry, the host file of `windowsFile`. A partial entry of the address is
// continued with a Range request (If-Range names the data's validator, so a changed resource comes whole); a
// whole one is asked for again only under its validator, and the server's 304 reuses it; anything else is
// fetched anew. A transfer that breaks keeps its data for the next call; data a server should not have sent
// (past their length, a range that does not continue them, more than the disk can hold) are not kept.
HResult DownloadToCache(const std::string& url, const std::string& windowsFile, BindStatusCallback* callback) {
  const Binding bind{callback};
  auto report = [&bind](std::uint64_t pos, std::uint64_t max, std::uint32_t status, const std::string& text) {
    return bind.Report(pos, max, status, text);
  };
  auto stop = [&bind](HResult result) { return bind.Stop(result); };
  HResult early = kSOk;
  std::optional<Start> start = Begin(url, windowsFile, bind, &early);
  if (!start) return stop(early);
  const std::string& address = start->address;
  const std::filesystem::path* host = &start->host;
  const std::string name = host->filename().string();
  const std::filesystem::path recordFile = host->parent_path() / kRecordName;
  std::error_code ec;
  const int fd = pm::openFileInRoot(*host, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return stop(kEFail);
  // One transfer of an entry at a time (a download that a watchdog abandoned may still be writing it). The lock
  // goes with the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return stop(kEFail);
  }
  struct stat st {};
  const std::int64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  std::optional<EntryRecord> record = ReadRecord(recordFile);
  if (record && (record->address != address || record->name != name)) record.reset();

  enum class Plan { Fresh, Resume, Revalidate } plan = Plan::Fresh;
  HttpSettings& settings = start->settings;
  std::optional<std::int64_t> range;
  if (record && size > 0 && record->complete && (record->length < 0 || size == record->length) &&
      !(record->etag.empty() && record->modified.empty())) {
    plan = Plan::Revalidate;
    if (!record->etag.empty()) settings.request_headers.push_back("If-None-Match: " + record->etag);
    if (!record->modified.empty()) settings.request_headers.push_back("If-Modified-Since: " + record->modified);
  } else if (record && size > 0 && !record->complete && (record->length < 0 || size < record->length)) {
    plan = Plan::Resume;
    range = size;
    // A weak ETag cannot ask for a range; the date can.
    if (!record->etag.empty() && record->etag.rfind("W/", 0) != 0)
      settings.request_headers.push_back("If-Range: " + record->etag);
    else if (!record->modified.empty())
      settings.request_headers.push_back("If-Range: " + record->modified);
  }

  bool begun = false, cancelled = false, refused = false, recordFailed = false, touched = false;
  std::int64_t offset = 0, length = -1;
  WriteState written;
  const HttpResponse r = HttpGet(address, settings, range, [&](const HttpResponse& head, const char* data,
                                                               std::size_t count) {
    if (!begun) {
      begun = true;
      if (head.status >= 400) return false;
      if (head.status == 206) {
        // Only the range asked for, of the resource the data came from, with a length that adds up.
        const bool continues = range && head.range_start == *range &&
                               (record->length < 0 || head.range_total == record->length) &&
                               (head.range_total < 0 || head.content_length < 0 ||
                                head.range_start + head.content_length == head.range_total);
        if (!continues) return !(refused = true);
        offset = *range;
        length = head.range_total;
      } else {
        length = head.content_length;  // the whole resource comes (again)
      }
      touched = true;
      if ((offset == 0 && ::ftruncate(fd, 0) != 0) || ::lseek(fd, offset, SEEK_SET) < 0) {
        written.writeFailed = true;
        return false;
      }
      // The declared length must fit on the disk before any of it is written.
      if (head.content_length > 0 && !DiskHasRoomFor(fd, head.content_length)) {
        written.diskFull = true;
        return false;
      }
      EntryRecord partial;
      partial.address = address;
      partial.name = name;
      partial.length = length;
      partial.etag = Validator(head, "ETag");
      partial.modified = Validator(head, "Last-Modified");
      if (offset > 0 && partial.etag.empty() && partial.modified.empty()) {
        partial.etag = record->etag;
        partial.modified = record->modified;
      }
      if (!WriteRecord(recordFile, partial)) return !(recordFailed = true);
      record = partial;
      const std::uint64_t max = length > 0 ? static_cast<std::uint64_t>(length) : 0;
      const std::string type = head.Header("Content-Type");
      if ((!type.empty() && report(offset, max, kBindMimeTypeAvailable, type) != kSOk) ||
          report(offset, max, kBindCacheFileNameAvailable, windowsFile) != kSOk ||
          (offset > 0 && report(offset, max, kBindUsingCachedCopy, address) != kSOk) ||
          report(offset, max, kBindBeginDownloadData, address) != kSOk)
        return !(cancelled = true);
    }
    if (!WriteBlock(fd, data, count, written)) return false;
    const std::uint64_t max = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    if (report(static_cast<std::uint64_t>(offset + head.body_bytes) + count, max, kBindDownloadingData, address) !=
        kSOk)
      return !(cancelled = true);
    return true;
  });
  const std::int64_t end = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  auto drop = [&] {
    std::filesystem::remove(*host, ec);
    std::filesystem::remove(recordFile, ec);
  };

  // The server has nothing newer: the entry is used as it is.
  if (plan == Plan::Revalidate && !begun && r.status == 304 && r.curl_code == 0) {
    ::close(fd);
    const auto whole = static_cast<std::uint64_t>(size);
    if (report(whole, whole, kBindUsingCachedCopy, address) != kSOk ||
        report(whole, whole, kBindCacheFileNameAvailable, windowsFile) != kSOk ||
        report(whole, whole, kBindEndDownloadData, address) != kSOk)
      return stop(kEAbort);
    return stop(kSOk);
  }
  const bool closed = ::close(fd) == 0;
  HResult result = kSOk;
  if (cancelled && r.status < 400) result = kEAbort;
  else if (refused || recordFailed) result = refused ? kInetEDownloadFailure : kEFail;
  else if (!begun && r.status < 400 && r.curl_code == 0) result = r.status == 200 ? kSOk : kInetEDownloadFailure;
  else result = ResultOf(r, written, closed);
  if (result == kSOk && !begun) {
    // An empty resource: the answer had no body for the sink to see.
    touched = true;
    length = 0;
    std::filesystem::resize_file(*host, 0, ec);
    if (ec) result = kEFail;
  }
  if (result == kSOk && length >= 0 && end >= 0 && (begun ? end : 0) != length) result = kInetEDownloadFailure;
  if (result == kSOk) {
    EntryRecord whole;
    whole.address = address;
    whole.name = name;
    whole.complete = true;
    whole.length = begun ? end : 0;
    if (record && touched && begun) whole.etag = record->etag, whole.modified = record->modified;
    if (!WriteRecord(recordFile, whole)) result = kEFail;
  }
  if (result != kSOk) {
    // A transfer that broke (the connection, the time-out, the user's cancel) keeps what it wrote for the next
    // call; a refused or overlong answer, a full disk or a failed write leaves nothing. An entry this call did not
    // touch stays as it was, unless it was of no use anyway.
    const bool broke = touched && !refused && !recordFailed && !r.too_long && !written.diskFull &&
                       !written.writeFailed && r.status < 400;
    if ((touched && !broke) || (!touched && (plan == Plan::Fresh || refused || r.status == 416))) drop();
    return stop(result);
  }
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0));
  if (report(total, total, kBindEndDownloadData, address) != kSOk) return stop(kEAbort);
  return stop(kSOk);
}

}  // namespace

bool UrlDownloadServiceInstalled() { return pm::currentProfile().urlDownloadService; }

HResult URLDownloadToCacheFile(const std::string& url, std::string* cacheFile, BindStatusCallback* callback) {
  if (!cacheFile) return kEInvalidArg;
  const std::string folder = CacheFolderOf(url);
  if (folder.empty()) return kEFail;
  const std::string file = folder + CacheName(url);
  const HResult result = DownloadToCache(url, file, callback);
  *cacheFile = result == kSOk ? file : std::string();
  return result;
}

HResult URLDownloadToFile(const std::string& url, const std::string& file, BindStatusCallback* callback) {
  return DownloadWhole(url, file, callback);
}

bool InternetSetOption(std::uint32_t option, const std::string* value) {
  if (option != kInternetOptionUsername && option != kInternetOptionPassword) return false;
  std::lock_guard<std::mutex> lock(OptionsMutex());
  (option == kInternetOptionUsername ? OptionUser() : OptionPassword()) = value ? *value : std::string();
  return true;
}

std::string InternetOption(std::uint32_t option) {
  std::lock_guard<std::mutex> lock(OptionsMutex());
  return option == kInternetOptionUsername ? OptionUser() : option == kInternetOptionPassword ? OptionPassword() : "";
}

std::string ResultText(HResult result) {
  switch (result) {
    case kSOk: return "The operation completed successfully.";
    case kEAbort: return "Operation aborted";
    case kEOutOfMemory: return "Not enough storage is available to complete this operation.";
    case kEOutOfDiskSpace: return "There is not enough space on the disk.";
    case kEInvalidArg: return "The parameter is incorrect.";
    case kInetEInvalidUrl: return "The URL is invalid.";
    case kInetECannotConnect: return "Cannot connect to the server.";
    case kInetEResourceNotFound: return "The server or proxy was not found.";
    case kInetEDownloadFailure: return "The download has failed (the connection was interrupted).";
    case kInetEAuthenticationRequired: return "Authentication is needed to access the object.";
    case kInetEConnectionTimeout: return "The operation timed out.";
    default: return "Unspecified error";
  }
}

}  // namespace platform::net
