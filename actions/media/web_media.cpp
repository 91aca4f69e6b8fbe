#include "actions/media/web_media.h"

#include "actions/media/media_texts.h"
#include "actions/media/media_workers.h"
#include "actions/media/web_download.h"
#include "platform/machine/shell_folders.h"
#include "actions/native/native_paths.h"
#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace actions::media {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr char kOffline[] = "OFFLINE\\";

bool IsTrue(const std::string& v) { return pt::AnsiUpperCase(v) == "TRUE" || v == "-1"; }
bool Cancelled(MediaHost& host) { return IsTrue(host.GetVariable("VOSK_IsCancelled")); }

std::string BlockTitle(const std::string& block) { return ExcludeBackslash(block); }

// The block folder without what an interrupted acquisition left: files made normal and deleted, sub-folders
// emptied and removed; the folder itself stays. A link is removed, never followed.
void EmptyFolder(const std::string& folder) {
  for (const std::string& entry : FindAllFiles(IncludeBackslash(folder) + "*", false, true)) {
    const auto host = pm::resolveWindowsPath(entry);
    if (!host) continue;
    std::error_code ec;
    std::filesystem::remove_all(*host, ec);
  }
}

void RemoveFolder(const std::string& folder) {
  EmptyFolder(folder);
  pm::RemoveDirectory(ExcludeBackslash(folder));
}

void WriteMarker(MediaHost& host, const std::string& blockFolder) {
  pm::SHCreateDirectoryEx(blockFolder);
  SetCacheCompression(host, blockFolder);
  const int fd = pm::openWindowsFileInRoot(IncludeBackslash(blockFolder) + host.RevisionCode(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

void ClearLocal(std::vector<std::string>& list) { list.erase(std::unique(list.begin(), list.end()), list.end()); }

bool OfflineCopy(MediaHost& host, const std::string& dataFolder) {
  const std::string blockFolder = dataFolder + kOffline;
  pm::SHCreateDirectoryEx(blockFolder);
  SetCacheCompression(host, blockFolder);
  CopyMediaInputs in;
  in.compress = IsTrue(host.GetVariable("VOSK_COMPRESS_INSTALLER_CACHE"));
  in.sourceDataFolder = host.OfflineSourceFolder();
  in.targetDataFolder = dataFolder;
  // A cancel counts even when it came too late to stop the worker: the copy is not taken as done.
  if (!RunCopyMedia(host, in) || Cancelled(host)) {
    RemoveFolder(blockFolder);
    throw MediaError(MediaText(texts::kCopyFailure));
  }
  WriteMarker(host, blockFolder);
  return true;
}

// A private extraction folder (0700, made atomically) in the system temporary folder.
std::string PrivateExtractionFolder() {
  const std::string folder = pm::CreatePrivateFolder(pm::GetTempPath(), "vosk");
  return folder.empty() ? std::string() : IncludeBackslash(folder);
}

}  // namespace

MediaRunState& mediaRunState() {
  static MediaRunState state;
  return state;
}

void ResetMediaRunState() { mediaRunState() = MediaRunState{}; }

bool PrepareWebMediaBlock(MediaHost& host, const std::string& block, const WebMediaBlockParameters& parameters,
                          ProxySettings& proxy, bool& resume) {
  struct Flag {
    MediaHost& host;
    explicit Flag(MediaHost& h) : host(h) { host.SetWorkerProgressFlag(true); }
    ~Flag() { host.SetWorkerProgressFlag(false); }
  } flag(host);
  MediaRunState& state = mediaRunState();
  if (host.MediaLayout() == 2) {
    const std::string data = host.EngineCacheFolder(IsTrue(host.GetVariable("ALLUSERS"))) + host.RevisionCode() + "\\";
    host.SetDataFolder(data);
  }
  const std::string dataFolder = IncludeBackslash(host.GetVariable("DATADIR"));
  if (state.previousDataFolder.empty()) {
    state.previousDataFolder = dataFolder;
  } else if (pt::AnsiUpperCase(state.previousDataFolder) != pt::AnsiUpperCase(dataFolder)) {
    // ALLUSERS changed since the last block: the blocks acquired so far move along.
    std::vector<std::string> entries = FindAllFiles(state.previousDataFolder + "*", false, true);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (!DirectoryExists(*it)) continue;
      pm::SHCreateDirectoryEx(dataFolder);
      SetCacheCompression(host, dataFolder);
      CopyOrMoveFolder(*it, dataFolder + ExtractFileName(ExcludeBackslash(*it)), true);
    }
    state.previousDataFolder = dataFolder;
  }
  return AcquireWebMediaBlock(host, block, parameters, proxy, resume);
}

bool AcquireWebMediaBlock(MediaHost& host, const std::string& block, const WebMediaBlockParameters& parameters,
                          ProxySettings& proxy, bool& resume) {
  if (IsTrue(host.GetVariable("REMOVE"))) return true;
  MediaRunState& state = mediaRunState();
  const std::string dataFolder = IncludeBackslash(host.GetVariable("DATADIR"));
  const std::string blockFolder = dataFolder + block;
  if (DirectoryExists(blockFolder)) {
    if (FileExists(IncludeBackslash(blockFolder) + host.RevisionCode())) return true;
    EmptyFolder(blockFolder);
  }
  if (pt::AnsiUpperCase(block) == kOffline) return OfflineCopy(host, dataFolder);

  // A copy beside the setup (group policy path, self-extractor path, program folder) is used as it is.
  std::string localFolder = host.GetVariable("GPOPATH");
  if (localFolder.empty()) localFolder = host.GetVariable("SFXPATH");
  if (localFolder.empty()) localFolder = host.GetVariable("EXEDIR");
  std::string archive = parameters.archivePath;
  bool local = false;
  if (!localFolder.empty()) {
    const std::string candidate = IncludeBackslash(localFolder) + ExtractFileName(parameters.archivePath);
    const std::string key = pt::AnsiUpperCase(candidate);
    if (FileExists(candidate) &&
        std::find(state.failedLocalArchives.begin(), state.failedLocalArchives.end(), key) ==
            state.failedLocalArchives.end()) {
      archive = candidate;
      local = true;
    }
  }

  while (!local) {
    GrabMediaInputs in;
    in.mirrors = parameters.mirrors;
    in.targetFile = parameters.archivePath;
    in.proxy = proxy;
    in.resume = resume;
    in.title = MediaText(texts::kDownloadTitle) + BlockTitle(block);
    if (RunGrabMedia(host, in)) break;
    if (LightDownloaderAvailable()) {
      bool choice = resume;
      if (host.Silent() || !host.AskRetryDownloadResume(choice)) throw MediaError(MediaText(texts::kDownloadFailure));
      resume = choice;
    } else {
      ProxySettings edits = proxy;
      if (host.Silent() || !host.AskRetryDownloadProxy(edits)) throw MediaError(MediaText(texts::kDownloadFailure));
      proxy = edits;
    }
  }

  pm::SHCreateDirectoryEx(blockFolder);
  SetCacheCompression(host, blockFolder);
  int attempts = 0;
  for (;;) {
    const std::string temp = PrivateExtractionFolder();
    if (temp.empty()) throw MediaError(MediaText(texts::kExtractFailure));
    SetCacheCompression(host, temp);
    ExtractMediaInputs in;
    in.password = parameters.password;
    in.archive = archive;
    in.archiveIsLocal = local;
    in.dataFolder = dataFolder;
    in.title = MediaText(texts::kExtractTitle) + BlockTitle(block);
    in.tempFolder = temp;
    const ExtractMediaResult r = RunExtractMedia(host, in);
    {
      // The private folder goes whatever happened (an abandoned worker's leftovers included).
      const auto hostTemp = pm::resolveWindowsPath(ExcludeBackslash(temp));
      std::error_code ec;
      if (hostTemp) std::filesystem::remove_all(*hostTemp, ec);
    }
    if (r.result && !Cancelled(host)) break;
    RemoveFolder(blockFolder);
    if (!Cancelled(host) && r.badPassword && ++attempts < 10) continue;
    if (Cancelled(host)) throw MediaError(MediaText(texts::kExtractFailure));
    bool download = true;
    if (host.Silent() || !host.AskRetryExtraction(download)) {
      host.UpdateVariable("VOSK_IsCancelled", "TRUE", texts::kReasonExtractCancel);
      throw MediaError(MediaText(texts::kExtractFailure));
    }
    if (download) {
      if (local) {
        state.failedLocalArchives.push_back(pt::AnsiUpperCase(archive));
        ClearLocal(state.failedLocalArchives);
      } else {
        pm::SetFileAttributes(archive, pm::kFileAttributeNormal);
        pm::DeleteFile(archive);
      }
      bool fresh = false;  // this call only: the caller's resume flag stays
      return PrepareWebMediaBlock(host, block, parameters, proxy, fresh);
    }
    pm::SHCreateDirectoryEx(blockFolder);
  }
  WriteMarker(host, blockFolder);
  return true;
}

std::string LookupWebMediaValue(const std::vector<std::string>& webMediaList, const std::string& blockName) {
  const std::string key = pt::AnsiUpperCase(blockName);
  for (std::size_t i = 0; i + 1 < webMediaList.size(); i += 2)
    if (pt::AnsiUpperCase(webMediaList[i]) == key) return webMediaList[i + 1];
  return {};
}

namespace {
char Mask(std::size_t i) { return static_cast<char>((7 * i + 3) & 15); }
}  // namespace

std::string ScrambleMediaValue(const std::string& password) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : password) {
    out += hex[c & 15];
    out += hex[c >> 4];
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ Mask(i));
  return out;
}

std::string DescrambleMediaValue(const std::string& stored) {
  if (stored.size() % 2) throw std::invalid_argument("'" + stored + "' is not a valid scrambled value");
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("'" + stored + "' is not a valid scrambled value");
  };
  std::string out;
  for (std::size_t i = 0; i < stored.size(); i += 2) {
    const int low = digit(static_cast<char>(stored[i] ^ Mask(i)));
    const int high = digit(static_cast<char>(stored[i + 1] ^ Mask(i + 1)));
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace actions::media
