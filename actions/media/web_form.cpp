#include "actions/media/web_form.h"

#include <algorithm>
#include <mutex>

#include "actions/media/media_texts.h"
#include "actions/media/web_download.h"
#include "platform/machine/file_system.h"
#include "platform/text/ansi_case.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;

std::mutex gMutex;
std::shared_ptr<TqelWebForm> gForm;  // guarded by gMutex
std::string gLastCacheFile;         // guarded by gMutex

// done * 100 div total + 1, at most 100; 0 while the total is unknown.
int Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(done * 100 / total + 1, 100));
}

// "1,234,567 bytes received", with ", 12% complete" when the total is known.
std::string ReceivedText(std::int64_t done, std::int64_t total, int percent) {
  std::string text = FormatThousands(done, 3) + " " + MediaText(texts::kBytesReceived);
  if (total > 0) text += ", " + std::to_string(percent) + MediaText(texts::kPercentComplete);
  return text;
}

}  // namespace

TqelWebForm::TqelWebForm() {
  Http.agent = "Mozilla/3.0 (compatible)";
  Http.accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  Http.http10 = true;
  Http.follow_redirects = true;
  Http.proxy_port = "80";
  Light.OnBegin = [this] { LightBegin(); };
  Light.OnDownloading = [this](std::int64_t size, bool& cancel) { LightDownloading(size, cancel); };
  Light.OnProgress = [this](std::int64_t position, std::int64_t max, TDownloadStatus status,
                            const std::string& statusText, const std::string& extra, bool& cancel) {
    LightProgress(position, max, status, statusText, extra, cancel);
  };
  Light.OnEnd = [this](bool aborted, bool error, std::int32_t code, const std::string& text) {
    LightEnd(aborted, error, code, text);
  };
}

bool TqelWebForm::HttpDocData(std::size_t len) {
  DoneBytes += static_cast<std::int64_t>(len);
  const int percent = Percent(DoneBytes, TotalBytes);
  const bool go = !Progress || Progress(percent, ReceivedText(DoneBytes, TotalBytes, percent));
  if (go && Owner) Owner();
  LastPercent = percent;
  return go;
}

void TqelWebForm::LightProgress(std::int64_t position, std::int64_t max, TDownloadStatus status,
                                const std::string& statusText, const std::string& extra, bool& cancel) {
  (void)statusText;  // the engine shows its own (translated) text for the status
  if (status == 14) SetLastCacheFile(extra);
  std::string text = MediaText(DownloadStatusText(status));
  if (text.empty()) text = extra;
  else if (!extra.empty()) text += " " + extra;
  TotalBytes = max;
  DoneBytes = position;
  const int percent = max == 0 ? 1 : static_cast<int>(std::min<std::int64_t>(position * 100 / max + 1, 100));
  const std::string transferring = MediaText(texts::kTransferringData);
  if (text.compare(0, transferring.size(), transferring) == 0) text = ReceivedText(position, max, percent);
  const bool go = !Progress || Progress(percent, text);
  cancel = !go;
  if (!go) return;
  if (Owner) Owner();
  if (status == 6) {
    const std::string cache = LastCacheFile();
    if (platform::text::AnsiUpperCase(cache) != platform::text::AnsiUpperCase(LightTarget)) {
      pm::DeleteFile(LightTarget);
      const std::string folder = LightTarget.substr(0, LightTarget.rfind('\\') + 1);
      if (!folder.empty()) pm::SHCreateDirectoryEx(folder);
      LightCopyFailed = !pm::CopyFile(cache, LightTarget, false);
    }
  }
}

void TqelWebForm::LightDownloading(std::int64_t, bool&) {}
void TqelWebForm::LightEnd(bool, bool, std::int32_t, const std::string&) {}

std::shared_ptr<TqelWebForm> CreateWebForm() {
  auto form = std::make_shared<TqelWebForm>();
  std::lock_guard<std::mutex> lock(gMutex);
  gForm = form;
  return form;
}

void FreeWebForm() {
  std::lock_guard<std::mutex> lock(gMutex);
  gForm.reset();
}

std::shared_ptr<TqelWebForm> CurrentWebForm() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gForm;
}

std::string LastCacheFile() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLastCacheFile;
}

void SetLastCacheFile(const std::string& file) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLastCacheFile = file;
}

}  // namespace actions::media
