// The machine's URL download service (urlmon) and the process-wide options of its Internet layer (wininet), as
// the setup engine's light downloader binds them: a download into the user's Internet cache reported through
// bind-status notifications. The service is installed unless the machine profile says `net.urlmon=false`.
//
// Cache: "<CSIDL_INTERNET_CACHE>\Content.IE5\<8 hex digits of the address>\<name>[1].<ext>", with the entry's
// record "entry.txt" beside it (the address, whether the data are whole, the length and the server's ETag and
// Last-Modified), written before the first byte lands. A partial entry is continued with a Range request under
// If-Range, a whole one asked for under If-None-Match / If-Modified-Since and reused on a 304; a broken transfer
// keeps its data, a refused range, an overlong body or a full disk keeps none. The wait for data is the current user's
// "ReceiveTimeout" (milliseconds, HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings), read at the
// start of each download; without the value, one hour. Requests follow redirects and use no proxy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::net {

using HResult = std::int32_t;
inline constexpr HResult kSOk = 0;
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001);
inline constexpr HResult kEAbort = static_cast<HResult>(0x80004004);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult kEOutOfDiskSpace = static_cast<HResult>(0x80070070);  // HRESULT of ERROR_DISK_FULL
inline constexpr HResult kInetEInvalidUrl = static_cast<HResult>(0x800C0002);
inline constexpr HResult kInetECannotConnect = static_cast<HResult>(0x800C0004);
inline constexpr HResult kInetEResourceNotFound = static_cast<HResult>(0x800C0005);
inline constexpr HResult kInetEDownloadFailure = static_cast<HResult>(0x800C0008);
inline constexpr HResult kInetEAuthenticationRequired = static_cast<HResult>(0x800C0009);
inline constexpr HResult kInetEConnectionTimeout = static_cast<HResult>(0x800C000B);

// Bind-status codes reported here (the service has 34, 0 to 33).
enum BindStatus : std::uint32_t {
  kBindFindingResource = 1,
  kBindConnecting = 2,
  kBindRedirecting = 3,
  kBindBeginDownloadData = 4,
  kBindDownloadingData = 5,
  kBindEndDownloadData = 6,
  kBindUsingCachedCopy = 10,
  kBindSendingRequest = 11,
  kBindMimeTypeAvailable = 13,
  kBindCacheFileNameAvailable = 14,
};

// The bind-status callback the caller hands in; called on the calling thread.
class BindStatusCallback {
 public:
  virtual ~BindStatusCallback() = default;
  virtual HResult OnStartBinding() = 0;
  // Anything but kSOk (E_ABORT) stops the transfer.
  virtual HResult OnProgress(std::uint64_t progress, std::uint64_t max, std::uint32_t status,
                             const std::string& text) = 0;
  virtual HResult OnStopBinding(HResult result, const std::string& error) = 0;
};

// The machine has the service (profile `net.urlmon`).
bool UrlDownloadServiceInstalled();

// URLDownloadToCacheFileA: downloads `url` into the cache; *cacheFile receives the Windows path of the cache
// file. S_OK only for a complete transfer (no curl error, every declared byte, status below 400).
HResult URLDownloadToCacheFile(const std::string& url, std::string* cacheFile, BindStatusCallback* callback);
// URLDownloadToFileA: the same straight into `file` (a Windows path), written whole or not at all.
HResult URLDownloadToFile(const std::string& url, const std::string& file, BindStatusCallback* callback);

// InternetSetOptionA for the two process-wide options the engine sets: 28 (user name) and 29 (password), used
// as the basic-authentication login of every later download; a null value clears the option.
inline constexpr std::uint32_t kInternetOptionUsername = 28;
inline constexpr std::uint32_t kInternetOptionPassword = 29;
bool InternetSetOption(std::uint32_t option, const std::string* value);
// What the options hold now (tests).
std::string InternetOption(std::uint32_t option);

// The service's text for a result code ("The operation completed successfully.", ...).
std::string ResultText(HResult result);

}  // namespace platform::net
