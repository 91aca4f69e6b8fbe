#include "platform/net/url_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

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

// Downloads `url` into the host file `target` through a ".part" file beside it. `announce` is reported (status
// 14) before the data arrive.
HResult Download(const std::string& url, const std::string& windowsTarget, bool announce,
                 BindStatusCallback* callback) {
  auto report = [&](std::uint64_t pos, std::uint64_t max, std::uint32_t status, const std::string& text) {
    return callback ? callback->OnProgress(pos, max, status, text) : kSOk;
  };
  auto stop = [&](HResult result) {
    if (callback) callback->OnStopBinding(result, result == kSOk ? std::string() : ResultText(result));
    return result;
  };
  if (callback && callback->OnStartBinding() != kSOk) return stop(kEAbort);
  const std::string address = url.substr(0, url.find('#'));
  if (address.empty()) return stop(kInetEInvalidUrl);
  const auto host = pm::resolveWindowsPath(windowsTarget);
  if (!host) return stop(kEFail);
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  const std::filesystem::path part = host->string() + ".part";
  const int fd = pm::openFileInRoot(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return stop(kEFail);

  HttpSettings settings;
  settings.agent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)";
  settings.stall_timeout_ms = ReceiveTimeoutMs();
  {
    std::lock_guard<std::mutex> lock(OptionsMutex());
    settings.user = OptionUser();
    settings.password = OptionPassword();
  }
  if (report(0, 0, kBindFindingResource, address) != kSOk || report(0, 0, kBindConnecting, address) != kSOk ||
      report(0, 0, kBindSendingRequest, "") != kSOk) {
    ::close(fd);
    std::filesystem::remove(part, ec);
    return stop(kEAbort);
  }
  bool begun = false, writeFailed = false, cancelled = false, diskFull = false;
  const HttpResponse r = HttpGet(address, settings, std::nullopt,
                                 [&](const HttpResponse& head, const char* data, std::size_t size) {
    const std::uint64_t max = head.content_length > 0 ? static_cast<std::uint64_t>(head.content_length) : 0;
    if (!begun) {
      begun = true;
      if (head.status >= 400) return false;
      const std::string type = head.Header("Content-Type");
      if ((!type.empty() && report(0, max, kBindMimeTypeAvailable, type) != kSOk) ||
          (announce && report(0, max, kBindCacheFileNameAvailable, windowsTarget) != kSOk) ||
          report(0, max, kBindBeginDownloadData, address) != kSOk) {
        cancelled = true;
        return false;
      }
      // The declared length must fit on the disk before any of it is written.
      if (head.content_length > 0 && !DiskHasRoomFor(fd, head.content_length)) {
        diskFull = true;
        return false;
      }
    }
    // And each block, for a body whose length nobody declared.
    if (!DiskHasRoomFor(fd, static_cast<std::int64_t>(size))) {
      diskFull = true;
      return false;
    }
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) {
        writeFailed = true;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    if (report(static_cast<std::uint64_t>(head.body_bytes) + size, max, kBindDownloadingData, address) != kSOk) {
      cancelled = true;
      return false;
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  HResult result = kSOk;
  if (cancelled) result = kEAbort;
  else if (diskFull) result = kEOutOfDiskSpace;
  else if (writeFailed || !closed) result = kEFail;
  else if (!r.Complete()) result = r.stopped ? kInetEDownloadFailure : FailureOf(r);
  if (r.status >= 400) {
    HttpResponse answered;
    answered.status = r.status;
    result = FailureOf(answered);
  }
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

}  // namespace

bool UrlDownloadServiceInstalled() { return pm::currentProfile().urlDownloadService; }

HResult URLDownloadToCacheFile(const std::string& url, std::string* cacheFile, BindStatusCallback* callback) {
  if (!cacheFile) return kEInvalidArg;
  const std::string folder = CacheFolderOf(url);
  if (folder.empty()) return kEFail;
  const std::string file = folder + CacheName(url);
  const HResult result = Download(url, file, true, callback);
  *cacheFile = result == kSOk ? file : std::string();
  return result;
}

HResult URLDownloadToFile(const std::string& url, const std::string& file, BindStatusCallback* callback) {
  return Download(url, file, false, callback);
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
