// TvremLiteWeightDownLoader: downloads one address with the machine's URL download service into the service's
// cache and reports the service's progress through events. A machine without the service is told apart
// (Available false), so the caller can fall back to its HTTP client.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace actions::media {

using TDownloadStatus = unsigned;  // the bind-status codes 0 to 33 (dsNULL ... dsAcceptranges)

class TvremLiteWeightDownLoader {
 public:
  std::string Url;
  std::string DestinationFolder;  // the direct mode's target folder (the engine uses the cache mode)
  std::string FilePath;           // cache mode: the cache file's Windows path after the download
  std::function<void()> OnBegin;
  std::function<void(std::int64_t size, bool& cancel)> OnDownloading;
  std::function<void(std::int64_t position, std::int64_t max, TDownloadStatus status, const std::string& statusText,
                     const std::string& extraInfo, bool& cancel)>
      OnProgress;
  std::function<void(bool aborted, bool error, std::int32_t errorCode, const std::string& errorText)> OnEnd;

  // True when the service reported success. `available` is set true, and false when the service is missing.
  // The receive time-out (ReceiveTimeoutSeconds) is in force during the call and put back after it; address
  // credentials ("http://user:password@host/...") are the process-wide login options during the call only.
  // An exception of an event handler cancels the transfer and is raised again here.
  bool Download(bool useCache, bool& available);
};

// The light downloader's receive time-out in whole seconds (10 at start; 0 leaves the system's setting alone).
// "Set Variable" of VOSK_TIMEOUT sets it.
int ReceiveTimeoutSeconds();
void SetReceiveTimeoutSeconds(int seconds);

// Splits "http[s]://user:password@host/..." into the address without them and the two texts; any other address
// stays as it is (User and Password empty).
void SplitUrlCredentials(std::string& url, std::string& user, std::string& password);

}  // namespace actions::media
