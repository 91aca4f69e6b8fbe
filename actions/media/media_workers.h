// The media worker threads: TGrabMedia downloads a block archive, TExtractMedia extracts it and distributes its
// files into the data folder, TCopyMedia copies the setup's offline media into the data folder, and
// TDirectExtractMedia extracts any archive ("Extract 7Zip Archive"). Each runs on a platform/ui worker that the
// Run* function starts and waits for through the host's worker protocol; it reports through SetThreadProgress,
// answers stop to its callees once asked to terminate, and hands its result back in a synchronized done call (a
// worker abandoned by its watchdog leaves its result false). Paths are Windows paths of the machine.
#pragma once

#include <string>
#include <vector>

#include "actions/media/media_host.h"

namespace platform::ui {
class WorkerContext;
}

namespace actions::media {

struct GrabMediaInputs {
  std::vector<std::string> mirrors;
  std::string targetFile;
  ProxySettings proxy;
  bool resume = true;
  std::string title;
};
// True when one mirror delivered the file (tried first to last, stopping at the first success).
bool RunGrabMedia(MediaHost& host, const GrabMediaInputs& in);

struct ExtractMediaInputs {
  std::string archive, password, dataFolder;
  bool archiveIsLocal = false;
  std::string title;
  std::string tempFolder;  // private extraction folder (trailing backslash), made by the caller
};
struct ExtractMediaResult {
  bool result = false;
  bool badPassword = false;
  bool distributed = false;  // the files reached the data folder (the downloaded archive may go)
};
ExtractMediaResult RunExtractMedia(MediaHost& host, const ExtractMediaInputs& in);

struct CopyMediaInputs {
  std::string sourceDataFolder, targetDataFolder;
  bool compress = false;
};
bool RunCopyMedia(MediaHost& host, const CopyMediaInputs& in);

struct DirectExtractInputs {
  std::string archive, targetFolder, password;
  bool overwriteAll = false;
  bool keepFolders = false;  // the library flag
};
struct DirectExtractResult {
  bool result = false;
  std::string errorText;
};
DirectExtractResult RunDirectExtractMedia(MediaHost& host, const DirectExtractInputs& in);
// TDirectExtractMedia's body on the calling worker thread (redirection off for the thread while it runs).
DirectExtractResult DirectExtractMedia(MediaHost& host, const DirectExtractInputs& in,
                                       platform::ui::WorkerContext& context);

// Moves (or copies) every file below Source to the same place below Dest; with Move the source tree is removed
// afterwards. The first failing file ends the call with false (files handled so far stay where they are).
bool CopyOrMoveFolder(const std::string& source, const std::string& dest, bool move);
// The same for targets the ANSI path limit cannot name (the host has no such limit: the names are converted
// with the setup data's code page).
bool CopyOrMoveFolderLong(const std::string& source, const std::string& dest, bool move, std::uint32_t codePage);
// Keeps a copy of Source at Dest (COPYWEBLOCK) when Dest has a drive part and the sizes differ.
void CopyBlockArchive(MediaHost& host, const std::string& source, const std::string& dest);

// The NTFS compression of a cache folder per VOSK_COMPRESS_INSTALLER_CACHE.
void SetCacheCompression(MediaHost& host, const std::string& folder);

}  // namespace actions::media
