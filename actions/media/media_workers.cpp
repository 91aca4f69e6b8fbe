#include "actions/media/media_workers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "actions/media/media_texts.h"
#include "actions/media/web_download.h"
#include "actions/native/native_paths.h"
#include "actions/services/system_info.h"
#include "platform/archive/archive_wrapper.h"
#include "platform/machine/file_attributes.h"
#include "platform/machine/file_system.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/worker.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

bool IsTrue(const std::string& v) { return pt::AnsiUpperCase(v) == "TRUE" || v == "-1"; }

std::string HostText(const std::string& windowsPath) {
  const auto host = pm::resolveWindowsPath(windowsPath);
  return host ? host->string() : std::string();
}

// The worker a progress callback of the archive library reports for (its callback has no user data).
struct ProgressTarget {
  MediaHost* host = nullptr;
  platform::ui::WorkerContext* context = nullptr;
  std::string prefix;  // title and CR, or empty
};
thread_local ProgressTarget* tProgress = nullptr;

int ArchivePercent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;  // nothing to count: the library reports its end
  return static_cast<int>(std::min<std::int64_t>(done * 100 / total + 1, 100));
}

// ExtractMediaProgress and DirectExtractProgress.
int32_t ArchiveProgress(const char* fileName, int64_t done, int64_t total) {
  ProgressTarget* target = tProgress;
  if (!target) return 1;
  const int percent = ArchivePercent(done, total);
  const std::string text = target->prefix + ExtractFileName(fileName ? fileName : "") + ", " +
                           std::to_string(percent) + MediaText(texts::kPercentComplete);
  target->host->SetThreadProgress(text, percent, 100, 0);
  const bool stop = target->context->stopRequested();
  target->context->postWakeup();
  return stop ? 0 : 1;
}

void MakeNormal(const std::string& path) { pm::SetFileAttributes(path, pm::kFileAttributeNormal); }

// A name component that means the same to the host as to Windows: no separator, dot folder, trailing dot or
// blank, character Windows refuses, short-name tilde or device name. Paths of such components can be joined onto
// a resolved folder directly; anything else takes the machine layer's resolution.
bool IsPlainComponent(std::string_view c) {
  if (c.empty() || c == "." || c == ".." || c.size() > 255 || c.back() == '.' || c.back() == ' ') return false;
  for (const char ch : c) {
    switch (ch) {
      case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '/': case '\\': case '~':
        return false;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) return false;
    }
  }
  // Device names are three or four characters before the first dot, trailing blanks aside.
  std::string_view base = c.substr(0, c.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return (base.size() != 3 && base.size() != 4) || !pm::isReservedDeviceName(c);
}

// Appends the UTF-8 form of a Windows-1252 text to `out`.
void AppendUtf8(std::string& out, std::string_view ansi) {
  if (std::all_of(ansi.begin(), ansi.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
    out += ansi;  // ASCII is its own UTF-8 form
  else
    out += pt::AnsiToUtf8(ansi);
}

// Appends the host form of a relative Windows path made of plain components to `out` ('/' before each
// component); false for any other path (`out` then holds part of it).
bool AppendPlainRelativePath(std::string& out, std::string_view windowsRelative) {
  for (std::size_t start = 0;;) {
    const std::size_t end = windowsRelative.find_first_of("\\/", start);
    const std::string_view part = windowsRelative.substr(start, end == std::string_view::npos ? end : end - start);
    if (!IsPlainComponent(part)) return false;
    out += '/';
    AppendUtf8(out, part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Hashing and comparing that let a string-keyed table be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// What a caller already knows of folders of a tree (by host path): true for a folder that holds files and nothing
// else, false for one that holds nothing at all. Folders not named here are read.
using KnownFolders = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

bool MoveFolderTree(const std::string& source, const std::string& dest, const KnownFolders* known);

// The upper-cased Windows names of the entries of a host folder (names Windows-1252 cannot spell are left out:
// no Windows name can meet them).
TextSet UpperNamesIn(const std::filesystem::path& folder) {
  TextSet names;
  for (const std::string& name : pm::FileNamespace::entryNamesOf(folder)) names.insert(pt::AnsiUpperCase(name));
  return names;
}

// Moves files out of the extraction folder with one rename each where nothing can be in the way. That folder is
// private to the worker (0700, made for this attempt) and holds only what the archive library wrote and checked,
// so a file found there under the listed spelling belongs to nobody else. A destination folder is made and
// resolved once, and its names are listed once and kept up to date with what this distribution moves in; a
// destination name that is taken in any case, a spelling that needs the machine layer's resolution (short names,
// trailing dots, long paths) or a rename that fails (another file system, a name taken meanwhile: the rename never
// replaces) go the general way instead, which deletes what is in the way and carries attributes along. The cache
// is only this worker's: the data folder is the engine's own, written by one setup at a time.
class DirectMoves {
 public:
  explicit DirectMoves(const std::string& blockFolder) : block_(pm::resolveWindowsPath(ExcludeBackslash(blockFolder))) {}

  // Moves `file` (relative to the block folder) to `folder` + `name`; false when the general way must do it.
  bool Move(const std::string& file, const std::string& folder, const std::string& name) {
    if (!block_ || folder.size() + name.size() >= 259 || !IsPlainComponent(name)) return false;
    source_ = block_->native();
    if (!AppendPlainRelativePath(source_, file)) return false;
    Folder& f = FolderFor(folder);
    const std::string upper = pt::AnsiUpperCase(name);
    if (!f.usable || f.names.count(upper)) return false;
    TextSet& files = RegularFilesOf(source_).files;
    const auto sourceName = files.find(std::string_view(source_).substr(source_.rfind('/') + 1));
    if (sourceName == files.end()) return false;
    target_ = f.host.native();
    target_ += '/';
    AppendUtf8(target_, name);
    if (::renameat2(AT_FDCWD, source_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) return false;
    files.erase(sourceName);
    f.names.insert(upper);
    return true;
  }
  // Records a name the general way moved into `folder`.
  void Moved(const std::string& folder, const std::string& name) {
    if (auto it = folders_.find(folder); it != folders_.end()) it->second.names.insert(pt::AnsiUpperCase(name));
  }
  // Records that the general way is about to take a file: from then on what the listings say of the extraction's
  // folders is no longer known to hold.
  void GeneralWay() { general_ = true; }
  // What this distribution knows of the extraction's folders it listed: one that held regular files only still
  // holds files when some of them were not moved away, and nothing when all were. Nothing is known once the
  // general way took part, nor of a folder listed under two paths (a link inside the extraction leads to it),
  // since files moved by one path stay in the other's listing.
  KnownFolders Known() const {
    KnownFolders known;
    if (general_) return known;
    std::map<std::pair<dev_t, ino_t>, int> paths;
    for (const auto& entry : regularFiles_) ++paths[{entry.second.device, entry.second.inode}];
    for (const auto& [folder, listed] : regularFiles_)
      if (listed.read && listed.filesOnly && paths[{listed.device, listed.inode}] == 1)
        known.emplace(folder, !listed.files.empty());
    return known;
  }

 private:
  struct Folder {
    bool usable = false;
    std::filesystem::path host;
    TextSet names;
  };
  Folder& FolderFor(const std::string& folder) {
    auto [it, added] = folders_.try_emplace(folder);
    if (!added) return it->second;
    pm::SHCreateDirectoryEx(folder);
    const auto resolved = pm::currentFileNamespace()->resolve(ExcludeBackslash(folder));
    if (resolved && resolved->exists && resolved->isDirectory) {
      it->second.usable = true;
      it->second.host = resolved->host;
      it->second.names = UpperNamesIn(resolved->host);
    }
    return it->second;
  }
  // The names of the regular files in the folder of `path` (host), listed once. Only this distribution takes files
  // out of the extraction folder, and a name it moved away directly is dropped here; one the general way moved
  // still shows, and its rename then fails and hands it back to the general way, which is where it went before.
  struct Listed {
    TextSet files;
    bool read = false;      // the folder was listed to its end
    bool filesOnly = true;  // and held nothing but regular files
    dev_t device = 0;       // the folder itself
    ino_t inode = 0;
  };
  Listed& RegularFilesOf(const std::string& path) {
    const std::string_view folder = std::string_view(path).substr(0, path.rfind('/'));
    if (const auto known = regularFiles_.find(folder); known != regularFiles_.end()) return known->second;
    const auto it = regularFiles_.try_emplace(std::string(folder)).first;
    const int fd = ::open(it->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      if (fd >= 0) ::close(fd);
      return it->second;
    }
    Listed& listed = it->second;
    struct stat folderStat {};
    if (::fstat(::dirfd(dir), &folderStat) != 0) {
      ::closedir(dir);
      return listed;  // not read: nothing is known of it
    }
    listed.device = folderStat.st_dev;
    listed.inode = folderStat.st_ino;
    while (true) {
      errno = 0;
      const struct dirent* item = ::readdir(dir);
      if (!item) {
        listed.read = errno == 0;
        break;
      }
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      bool regular = item->d_type == DT_REG;
      if (item->d_type == DT_UNKNOWN) {  // a file system that does not say: ask
        struct stat st {};
        regular = ::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) listed.files.emplace(name);
      else listed.filesOnly = false;
    }
    ::closedir(dir);
    return listed;
  }
  std::optional<std::filesystem::path> block_;
  std::unordered_map<std::string, Folder> folders_;
  std::unordered_map<std::string, Listed, TextHash, std::equal_to<>> regularFiles_;  // by host folder
  bool general_ = false;
  std::string source_, target_;  // host paths of the move under way, kept to reuse their buffers
};

// Runs `body` as a worker and waits for it by the host's protocol. The shared result survives an abandoned
// worker; the done call (synchronized) copies the worker's result into `done` on the main thread.
template <typename Result, typename Body>
Result RunWorker(MediaHost& host, std::string_view watchdog, Body body) {
  struct Shared {
    Result working{};
  };
  auto shared = std::make_shared<Shared>();
  Result done{};
  host.RunWorker(watchdog, [shared, body, &done](platform::ui::WorkerContext& context) mutable {
    body(context, shared->working);
    const Result copy = shared->working;
    // The done call: an abandoned worker's is dropped, so its result never reaches the starter.
    context.synchronize([&done, copy] { done = copy; });
    context.postWakeup();
  });
  return done;
}

}  // namespace

void SetCacheCompression(MediaHost& host, const std::string& folder) {
  SetNtfsCompression(folder, IsTrue(host.GetVariable("VOSK_COMPRESS_INSTALLER_CACHE")));
}

bool RunGrabMedia(MediaHost& host, const GrabMediaInputs& input) {
  // Private copies: nothing the worker reads is shared with the main thread while it runs.
  const GrabMediaInputs in = input;
  return RunWorker<bool>(host, watchdogs::kDownload, [&host, in](platform::ui::WorkerContext& context, bool& result) {
    result = false;
    if (in.targetFile.empty()) return;
    pm::SHCreateDirectoryEx(ExtractFilePath(in.targetFile));
    // CreateDownloadForm: the hidden download form is made on the main thread; this worker keeps it.
    std::shared_ptr<TqelWebForm> form;
    if (!context.synchronize([&form] { form = CreateWebForm(); })) return;  // abandoned meanwhile
    form->Owner = [&context] { context.postWakeup(); };
    const DownloadProgress progress = [&](int percent, const std::string& text) {  // GrabMediaProgress
      host.SetThreadProgress(in.title + "\r" + text, percent, 100, 0);
      return !context.stopRequested();
    };
    for (const std::string& mirror : in.mirrors) {
      if (mirror.empty()) continue;
      result = DownloadUrl(*form, mirror, in.targetFile, in.proxy.host, in.proxy.port, in.proxy.user,
                           in.proxy.password, in.resume, progress);
      if (result || context.stopRequested()) break;
    }
    form->Owner = nullptr;
    context.synchronize([] { FreeWebForm(); });  // FreeDownloadForm
  });
}

ExtractMediaResult RunExtractMedia(MediaHost& host, const ExtractMediaInputs& input) {
  const ExtractMediaInputs in = input;
  const std::vector<std::string> mediaFiles = host.MediaFileList();
  const std::uint32_t codePage = host.CodePage();
  const std::string copyBlock = host.GetVariable("COPYWEBLOCK");
  return RunWorker<ExtractMediaResult>(host, watchdogs::kExtract, [&host, in, mediaFiles, codePage, copyBlock](
                                                                      platform::ui::WorkerContext& context,
                                                                      ExtractMediaResult& out) {
    const std::string T = IncludeBackslash(in.tempFolder);
    pm::SHCreateDirectoryEx(in.dataFolder);
    ProgressTarget target{&host, &context, in.title + "\r"};
    tProgress = &target;
    std::string error;
    out.result = platform::archive::ExtractArchiveFiles(HostText(in.archive), in.password, HostText(T), true, true,
                                                        error, nullptr, ArchiveProgress);
    tProgress = nullptr;
    out.badPassword = error == texts::kBadPassword;
    auto finish = [&] { pm::RemoveDirectory(ExcludeBackslash(T)); };
    if (!out.result) return finish();
    if (!copyBlock.empty()) CopyBlockArchive(host, in.archive, IncludeBackslash(copyBlock) + ExtractFileName(in.archive));
    out.result = false;

    // Distribution: each listed file of this block to the folder the list names. A file listed twice is
    // copied back from where the first triple put it.
    std::string block = ExtractFileName(in.archive);
    if (const auto dot = block.rfind('.'); dot != std::string::npos) block.erase(dot);
    const std::string blockFolder = T + block + "\\";
    const std::string dataFolder = IncludeBackslash(in.dataFolder);
    std::unordered_map<std::string, std::string> moved;  // lower-cased source -> lower-cased destination
    auto movedTo = [&](const std::string& source) -> const std::string* {
      const auto it = moved.find(pt::AnsiLowerCase(source));
      return it == moved.end() ? nullptr : &it->second;
    };
    DirectMoves direct(blockFolder);
    bool wide = false;
    for (std::size_t i = 0; i + 2 < mediaFiles.size(); i += 3) {
      if (!pt::AnsiSameText(mediaFiles[i], block)) continue;
      const std::string& file = mediaFiles[i + 1];
      const std::string folder = dataFolder + (mediaFiles[i + 2].empty() ? "" : IncludeBackslash(mediaFiles[i + 2]));
      const std::string name = ExtractFileName(file);
      const std::string dest = folder + name;
      const std::string source = blockFolder + file;
      bool ok = !wide && direct.Move(file, folder, name);
      if (!ok) direct.GeneralWay();
      if (!ok && !wide) {
        pm::SHCreateDirectoryEx(folder);
        MakeNormal(dest);
        pm::DeleteFile(dest);
        if (!FileExists(source))
          if (const std::string* earlier = movedTo(source)) pm::CopyFile(*earlier, source, false);
        ok = pm::MoveFileEx(source, dest, pm::kMoveFileReplaceExisting | pm::kMoveFileCopyAllowed);
        if (ok) direct.Moved(folder, name);
        else wide = true;
      }
      if (wide) {
        // The name as the setup's code page spells it, on the host's side of the path.
        const std::string wideName = codePage == 65001 ? name : pt::AnsiToUtf8(name);
        const std::string sourceFolder = HostText(ExtractFilePath(source));
        const std::string destFolder = HostText(folder);
        if (sourceFolder.empty() || destFolder.empty()) return finish();
        const std::filesystem::path s = std::filesystem::path(sourceFolder) / wideName;
        const std::filesystem::path d = std::filesystem::path(destFolder) / wideName;
        std::error_code ec;
        std::filesystem::remove(d, ec);
        if (!std::filesystem::exists(s))
          if (const std::string* earlier = movedTo(source)) {
            const std::string earlierHost = HostText(ExtractFilePath(*earlier));
            std::filesystem::copy_file(std::filesystem::path(earlierHost) / wideName, s,
                                       std::filesystem::copy_options::overwrite_existing, ec);
          }
        std::filesystem::rename(s, d, ec);
        if (ec) return;  // the temporary folder keeps what it holds
        ok = true;
      }
      if (ok) moved.emplace(pt::AnsiLowerCase(source), pt::AnsiLowerCase(dest));
    }
    // The rest of the block keeps its place below the data folder.
    const KnownFolders known = direct.Known();
    if (pm::GetFileAttributes(ExcludeBackslash(blockFolder)) != pm::kInvalidFileAttributes &&
        !MoveFolderTree(blockFolder, dataFolder + block, &known) &&
        !CopyOrMoveFolderLong(blockFolder, dataFolder + block, true, codePage))
      return;
    out.result = true;
    out.distributed = true;
    // Only now may a downloaded archive go: its files are where they belong.
    if (!in.archiveIsLocal) {
      MakeNormal(in.archive);
      pm::DeleteFile(in.archive);
    }
    finish();
  });
}

bool RunCopyMedia(MediaHost& host, const CopyMediaInputs& input) {
  const CopyMediaInputs in = input;
  const bool cacheSources = pt::AnsiUpperCase(host.CompilerVariable("CACHESOURCES")) == "TRUE" && host.MediaLayout() == 2;
  const std::string copyBlock = host.GetVariable("COPYWEBLOCK");
  const std::string sfxPath = host.GetVariable("SFXPATH"), sfxFile = host.GetVariable("SFXFILE");
  return RunWorker<bool>(host, watchdogs::kCopy, [&host, in, cacheSources, copyBlock, sfxPath, sfxFile](
                                                     platform::ui::WorkerContext& context, bool& result) {
    result = false;
    host.SetThreadProgress("$IGNORE$", 0, 100, 0);
    std::string S = IncludeBackslash(in.sourceDataFolder);
    if (!DirectoryExists(S + "offline") && !DirectoryExists(S + "mergemod"))
      S = IncludeBackslash(ExtractFilePath(ExcludeBackslash(S)));
    std::vector<std::string> files = FindAllFiles(S + "offline\\*", true, false);
    const std::size_t n1 = files.size();
    for (auto& f : FindAllFiles(S + "mergemod\\*", true, false)) files.push_back(std::move(f));
    const std::string target = IncludeBackslash(in.targetDataFolder);
    const std::size_t n = files.size();
    for (std::size_t i = 0; i < n; ++i) {
      const int percent = static_cast<int>(std::min<std::size_t>(i * 100 / n + 1, 100));
      host.SetThreadProgress("$IGNORE$", percent, 100, 0);
      if (context.stopRequested()) return;
      const std::string sub = i < n1 ? "offline\\" : "mergemod\\";
      const std::string root = i < n1 ? target + "offline\\" : target;
      const std::string folder = ExtractFilePath(files[i]);
      const std::string rel = folder.substr(std::min(folder.size(), (S + sub).size()));
      pm::SHCreateDirectoryEx(root + rel);
      const std::string name = ExtractFileName(files[i]);
      host.SetThreadProgress(name + ", " + std::to_string(percent) + MediaText(texts::kPercentComplete), percent, 100, 0);
      const std::string dest = root + rel + name;
      const std::int64_t size = GetFileSize64(files[i]);
      // A copy is present only when it is whole: one of another size (an interrupted earlier copy) goes again.
      if (FileExists(dest) && GetFileSize64(dest) != size) {
        MakeNormal(dest);
        pm::DeleteFile(dest);
      }
      if (!FileExists(dest)) {
        bool ok = cacheSources ? pm::CopyFile(files[i], dest, true)
                               : pm::MoveFileEx(files[i], dest, pm::kMoveFileCopyAllowed);
        if (!ok && !cacheSources) ok = pm::CopyFile(files[i], dest, true);
        if (ok && in.compress) SetNtfsCompression(dest, true);
      }
      context.postWakeup();
      if (!FileExists(dest) || GetFileSize64(dest) != size) return;
    }
    if (!copyBlock.empty() && !sfxFile.empty()) {
      const std::string package = ExpandLongPath(IncludeBackslash(sfxPath) + sfxFile);
      CopyBlockArchive(host, package, IncludeBackslash(copyBlock) + ExtractFileName(package));
    }
    result = true;
  });
}

DirectExtractResult DirectExtractMedia(MediaHost& host, const DirectExtractInputs& in,
                                       platform::ui::WorkerContext& context) {
  DirectExtractResult out;
  void* old = nullptr;
  const bool off = pm::Wow64DisableWow64FsRedirection(&old);
  struct Revert {
    bool off;
    void* old;
    ~Revert() {
      if (off) pm::Wow64RevertWow64FsRedirection(old);
    }
  } revert{off, old};
  pm::SHCreateDirectoryEx(in.targetFolder);
  ProgressTarget target{&host, &context, ""};
  tProgress = &target;
  out.result = platform::archive::ExtractArchiveFiles(HostText(in.archive), in.password, HostText(in.targetFolder),
                                                      in.keepFolders, in.overwriteAll, out.errorText, nullptr,
                                                      ArchiveProgress);
  tProgress = nullptr;
  return out;
}

DirectExtractResult RunDirectExtractMedia(MediaHost& host, const DirectExtractInputs& input) {
  const DirectExtractInputs in = input;
  return RunWorker<DirectExtractResult>(host, watchdogs::kDirectExtract, [&host, in](
                                                                             platform::ui::WorkerContext& context,
                                                                             DirectExtractResult& out) {
    out = DirectExtractMedia(host, in, context);
  });
}

namespace {

// Removes the folders below the open folder `fd` (taken over), whose host path is `path`, that hold no file at
// any depth, deepest first. True when anything but a folder is left below it, or when that is not known (a
// folder that cannot be read or removed). A folder `known` names is not read. `path` is given back as it came.
bool RemoveEmptyFoldersIn(int fd, std::string& path, const KnownFolders* known) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return true;
  }
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  bool files = false;
  std::vector<std::string> empty;  // removed after the listing, which a removal meanwhile would disturb
  while (true) {
    errno = 0;
    const struct dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) files = true;
      break;
    }
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = item->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      type = ::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                 ? static_cast<unsigned char>(IFTODT(st.st_mode))
                 : static_cast<unsigned char>(DT_REG);
    }
    if (type != DT_DIR) {
      files = true;
      continue;
    }
    const std::size_t base = path.size();
    path += '/';
    path += name;
    const auto said = known ? known->find(path) : KnownFolders::const_iterator();
    if (known && said != known->end()) {
      if (said->second) files = true;
      else empty.emplace_back(name);
    } else {
      const int sub = ::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || RemoveEmptyFoldersIn(sub, path, known)) files = true;
      else empty.emplace_back(name);
    }
    path.resize(base);
  }
  // A folder that cannot be removed is not known to be empty.
  for (const std::string& name : empty)
    if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) files = true;
  return files;
}

// Removes the folders below `folder` (host) that hold no file at any depth, deepest first, so that a tree moved
// whole holds the folders a file-by-file move would have made and no others. True when a file is left below it.
bool RemoveEmptyFolders(const std::filesystem::path& folder, const KnownFolders* known) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string path = folder.native();
  return fd < 0 || RemoveEmptyFoldersIn(fd, path, known);
}

// Moves the folder `src` to `dst` (neither with a trailing backslash) in one rename, everything below it included
// (its attributes carried as a move of each file would carry them), when nothing at `dst` is in the way: nothing is
// there, or an empty folder with the attributes `src` has, which the rename then replaces without a difference a
// file-by-file move would show. False when that cannot be done; nothing has moved then.
bool MoveWhole(const std::string& src, const std::string& dst) {
  const uint32_t have = pm::GetFileAttributes(dst);
  const bool replace = have != pm::kInvalidFileAttributes;
  if (replace && (have != pm::GetFileAttributes(src) || !(have & pm::kFileAttributeDirectory) ||
                  !FindAllFiles(dst + "\\*", false, true).empty()))
    return false;
  pm::SHCreateDirectoryEx(ExtractFilePath(dst));
  if (replace && !pm::RemoveDirectory(dst)) return false;
  if (pm::MoveFileEx(src, dst, 0)) return true;
  if (replace) pm::SHCreateDirectoryEx(dst);
  return false;
}

// Moves every file below `src` to the same place below `dst` (both with a trailing backslash). A folder that
// MoveWhole can move goes in one rename; one that exists on both sides is walked; a file is made normal and
// deleted at the target, then moved. Folders first, then files, as the listing gives them; false at the first
// move that fails. The folders below `src` that hold no file have been removed (RemoveEmptyFolders).
bool MoveFolderFiles(const std::string& src, const std::string& dst) {
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  pm::FindData data;
  const pm::FindHandle h = pm::FindFirstFile(src + "*", &data);
  // Nothing found (an empty drive root) moves nothing; a folder that cannot be listed fails the move, so that its
  // files are never left to the removal of the source.
  if (h == pm::kInvalidHandleValue) return pm::GetLastError() == static_cast<uint32_t>(pm::kErrorFileNotFound);
  do {
    if (data.fileName != "." && data.fileName != "..")
      entries.emplace_back(data.fileName, (data.attributes & pm::kFileAttributeDirectory) != 0);
  } while (pm::FindNextFile(h, &data));
  pm::FindClose(h);
  std::stable_partition(entries.begin(), entries.end(), [](const auto& e) { return e.second; });
  for (const auto& [name, isFolder] : entries) {
    const std::string entry = src + name, target = dst + name;
    if (isFolder) {
      if (MoveWhole(entry, target)) continue;
      if (!MoveFolderFiles(IncludeBackslash(entry), IncludeBackslash(target))) return false;
      continue;
    }
    pm::SHCreateDirectoryEx(dst);
    MakeNormal(target);
    pm::DeleteFile(target);
    if (!pm::MoveFileEx(entry, target, pm::kMoveFileReplaceExisting | pm::kMoveFileCopyAllowed)) return false;
  }
  return true;
}

bool MoveFolderTree(const std::string& source, const std::string& dest, const KnownFolders* known) {
  const std::string src = IncludeBackslash(source), dst = IncludeBackslash(dest);
  const auto host = pm::resolveWindowsPath(ExcludeBackslash(src));
  // Only folders that end up holding a file are made at the target: the empty ones go first.
  const bool files = !host || RemoveEmptyFolders(*host, known);
  if (files && !MoveWhole(ExcludeBackslash(src), ExcludeBackslash(dst)) && !MoveFolderFiles(src, dst)) return false;
  std::error_code ec;
  if (host) std::filesystem::remove_all(*host, ec);
  return true;
}

}  // namespace

bool CopyOrMoveFolder(const std::string& source, const std::string& dest, bool move) {
  const std::string src = IncludeBackslash(source), dst = IncludeBackslash(dest);
  if (move) return MoveFolderTree(src, dst, nullptr);
  for (const std::string& file : FindAllFiles(src + "*", true, false)) {
    const std::string folder = ExtractFilePath(file);
    const std::string rel = folder.size() > src.size() ? IncludeBackslash(folder.substr(src.size())) : "";
    pm::SHCreateDirectoryEx(dst + rel);
    if (!pm::CopyFile(file, dst + rel + ExtractFileName(file), false)) return false;
  }
  return true;
}

bool CopyOrMoveFolderLong(const std::string& source, const std::string& dest, bool move, std::uint32_t codePage) {
  (void)codePage;  // host names are UTF-8 whatever the code page; the machine layer converts them
  const auto src = pm::resolveWindowsPath(ExcludeBackslash(source));
  const auto dst = pm::resolveWindowsPath(ExcludeBackslash(dest));
  if (!src || !dst) return false;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(*src, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const auto target = *dst / std::filesystem::relative(it->path(), *src);
    std::filesystem::create_directories(target.parent_path(), ec);
    if (move) {
      std::filesystem::remove(target, ec);
      std::filesystem::rename(it->path(), target, ec);
    } else {
      std::filesystem::copy_file(it->path(), target, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec) return false;
  }
  if (ec) return false;
  if (move) std::filesystem::remove_all(*src, ec);
  return true;
}

void CopyBlockArchive(MediaHost& host, const std::string& source, const std::string& dest) {
  if (dest.size() < 2 || dest[1] != ':') return;
  if (GetFileSize64(source) == GetFileSize64(dest)) return;
  const std::string folder = ExtractFilePath(dest);
  pm::SHCreateDirectoryEx(folder);
  SetCacheCompression(host, folder);
  if (DirectoryExists(folder)) pm::CopyFile(source, dest, false);
}

}  // namespace actions::media
