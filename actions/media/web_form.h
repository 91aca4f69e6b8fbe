// TqelWebForm: the download form that is never shown. It hosts the two transfer components of a download, `Http`
// (the HTTP client's settings: agent, accept, HTTP/1.0, redirects, the proxy) and `Light` (the light downloader,
// its events bound to the form's handlers), and the state of the transfer it runs: the caller's progress, the
// bytes so far, the light download's target. The download worker creates it on the main thread before its
// first address and frees it after its last (CreateWebForm / FreeWebForm through synchronized calls).
//
// A form serves one worker: a worker abandoned by its watchdog keeps its own form (shared ownership) while the
// next worker gets a new one, so no two threads ever share a transfer's state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "actions/media/light_downloader.h"
#include "platform/net/http_client.h"

namespace actions::media {

// The caller's progress: percent 0 to 100 and a text; false stops the transfer.
using DownloadProgress = std::function<bool(int percent, const std::string& text)>;

class TqelWebForm {
 public:
  TqelWebForm();  // the components as designed
  TqelWebForm(const TqelWebForm&) = delete;
  TqelWebForm& operator=(const TqelWebForm&) = delete;

  platform::net::HttpSettings Http;
  TvremLiteWeightDownLoader Light;

  // The owner of the null messages: wakes the main thread's wait after each report that went on (the download
  // worker hands its own wake-up in). Empty: nobody waits.
  std::function<void()> Owner;

  // ---- Handlers ----
  // Http's OnDocData: `len` more bytes arrived. False (the callback answered stop) aborts the request.
  bool HttpDocData(std::size_t len);
  // Light's OnProgress: the report as text, the cache file's name (status 14), and at the end of the data
  // (status 6) the cache copy put over the target. Cancel is set when the callback answered stop.
  void LightProgress(std::int64_t position, std::int64_t max, TDownloadStatus status, const std::string& statusText,
                     const std::string& extraInfo, bool& cancel);
  // Light's OnBegin, OnDownloading and OnEnd: nothing to do.
  void LightBegin() {}
  void LightDownloading(std::int64_t size, bool& cancel);
  void LightEnd(bool aborted, bool error, std::int32_t errorCode, const std::string& errorText);

  // ---- The current transfer (set by DownloadUrl) ----
  DownloadProgress Progress;
  std::string LightTarget;         // the target file of the light download
  bool LightCopyFailed = false;    // the cache copy could not be put over the target
  std::int64_t DoneBytes = 0;      // received so far (with the part of the file kept for a resume)
  std::int64_t TotalBytes = 0;     // the whole file's size; 0 while unknown
  std::int64_t LastPercent = 0;
};

// CreateWebForm / FreeWebForm: the form of the current download worker, made and freed on the main thread.
std::shared_ptr<TqelWebForm> CreateWebForm();
void FreeWebForm();
// The form CreateWebForm made (null before it and after FreeWebForm).
std::shared_ptr<TqelWebForm> CurrentWebForm();

// The last cache file the light downloader named (empty at start); the next fresh download deletes it.
std::string LastCacheFile();
void SetLastCacheFile(const std::string& file);

}  // namespace actions::media
