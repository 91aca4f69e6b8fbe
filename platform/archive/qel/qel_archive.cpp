// The exports of qel.lib over the 7-Zip program.
#include "platform/archive/qel/qel_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/archive/qel/core/entry_path.h"
#include "platform/archive/qel/core/seven_zip_tool.h"

namespace fs = std::filesystem;

namespace platform::archive {
namespace {

thread_local int32_t tLastError = 0;

int32_t Fail(int32_t code) {
  tLastError = code;
  return 0;
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The error code for a failed run of 7zz, from what it wrote to its error output.
int32_t ClassifyFailure(const ToolResult& r) {
  if (!r.started) return QEL_ERROR_TOOL;
  if (r.stopped) return QEL_ERROR_STOPPED;
  if (r.askedPassword) return QEL_ERROR_CANNOT_OPEN;
  const std::string& e = r.errors;
  if (Contains(e, "Wrong password") || Contains(e, "encrypted archive")) return QEL_ERROR_CANNOT_OPEN;
  if (Contains(e, "Dangerous link")) return QEL_ERROR_UNSAFE_ENTRY;
  if (Contains(e, "CRC Failed") || Contains(e, "Data Error") || Contains(e, "Unexpected end") ||
      Contains(e, "Headers Error") || Contains(e, "Unsupported Method"))
    return QEL_ERROR_DATA;
  if (Contains(e, "open the file as") || Contains(e, "Is not archive")) return QEL_ERROR_CANNOT_OPEN;
  if (Contains(e, "No space left")) return QEL_ERROR_DISK_FULL;
  if (Contains(e, "Can not open output file") || Contains(e, "Cannot create") ||
      Contains(e, "Permission denied"))
    return QEL_ERROR_WRITE;
  return QEL_ERROR_GENERAL;
}

// 7zz writes its password prompt to standard output, ahead of the listing.
std::string_view StripPasswordPrompt(std::string_view out) {
  static constexpr std::string_view kPrompt = "Enter password (will not be echoed):";
  while (true) {
    if (out.starts_with("\n")) {
      out.remove_prefix(1);
    } else if (out.starts_with(kPrompt)) {
      out.remove_prefix(kPrompt.size());
    } else {
      return out;
    }
  }
}

std::string PasswordInput(const std::string& password) { return password.empty() ? "" : password + "\n"; }

std::string AskPassword(QelPasswordCallback callback) {
  std::vector<char> buffer(QEL_PASSWORD_BUFFER_SIZE + 1, '\0');
  if (!callback || callback(buffer.data()) == 0) return {};
  buffer[QEL_PASSWORD_BUFFER_SIZE - 1] = '\0';  // a callback that forgot the zero is cut at the buffer's end
  return std::string(buffer.data());
}

// The archive's entries. `password` is the password given; when empty and the archive needs one, the callback is
// asked once and `password` receives the answer. A known password is checked against the smallest encrypted
// block, since 7z headers need not be encrypted.
int32_t ListEntries(const std::string& archive, std::string& password, QelPasswordCallback callback,
                    std::vector<ListedEntry>& entries) {
  struct stat st {};
  if (archive.empty() || ::stat(archive.c_str(), &st) != 0) return QEL_ERROR_NOT_FOUND;
  if (!S_ISREG(st.st_mode)) return QEL_ERROR_CANNOT_OPEN;
  // A password line break would end the password early on 7zz's input: such a password cannot be right.
  if (password.find_first_of("\r\n") != std::string::npos) return QEL_ERROR_CANNOT_OPEN;
  bool asked = false;
  while (true) {
    std::string out;
    const ToolResult r = RunSevenZip({"l", "-slt", "-ba", "-t7z", "-sccUTF-8", "--", archive}, PasswordInput(password),
                                     [&](std::string_view chunk) {
                                       out.append(chunk);
                                       return true;
                                     });
    if (r.exitCode == 0 || (r.exitCode == 1 && !out.empty())) {
      auto parsed = ParseTechnicalListing(StripPasswordPrompt(out));
      if (!parsed) return QEL_ERROR_GENERAL;
      entries = std::move(*parsed);
      break;
    }
    const int32_t code = ClassifyFailure(r);
    if (code == QEL_ERROR_CANNOT_OPEN && password.empty() && callback && !asked && r.askedPassword) {
      asked = true;
      password = AskPassword(callback);
      if (!password.empty() && password.find_first_of("\r\n") == std::string::npos) continue;
    }
    return code == QEL_ERROR_DATA ? QEL_ERROR_CANNOT_OPEN : code;
  }
  const ListedEntry* probe = nullptr;
  for (const auto& e : entries)
    if (e.encrypted && e.packedSize > 0 && (!probe || e.size < probe->size)) probe = &e;
  if (!probe) return QEL_ERROR_NONE;
  if (password.empty() && callback && !asked) password = AskPassword(callback);
  if (password.empty() || password.find_first_of("\r\n") != std::string::npos) return QEL_ERROR_NONE;
  const ToolResult t = RunSevenZip({"t", "-t7z", "-spd", "-bso0", "-bsp0", "--", archive, probe->name},
                                   PasswordInput(password), nullptr);
  return t.exitCode == 0 ? QEL_ERROR_NONE : QEL_ERROR_CANNOT_OPEN;
}

bool IsAscii(const char* text) {
  for (; *text; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// Makes this thread's character set UTF-8 while it lives, leaving the process's locale alone: libarchive then
// turns the UTF-16 names of a 7z header into UTF-8 with a converter of its own, where the "C" locale's ASCII took
// an iconv call per name. Inactive when the system has no C.UTF-8 locale.
class ThreadUtf8Locale {
 public:
  ThreadUtf8Locale() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) old_ = ::uselocale(utf8);
  }
  ~ThreadUtf8Locale() {
    if (old_) ::uselocale(old_);
  }
  ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
  ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;
  bool active() const { return old_ != static_cast<locale_t>(0); }

 private:
  locale_t old_ = static_cast<locale_t>(0);
};

// The entries of a 7z archive whose header is not encrypted, read in-process from that header by libarchive: no
// data is decoded and no process is started. Entries whose data is encrypted are marked `encrypted`; their
// password is not tried here.
// nullopt whenever libarchive cannot vouch for the listing (not a 7z archive to it, an encrypted header, a damaged
// header, a name it cannot give as UTF-8); the caller then lists with 7zz, whose answer and errors hold.
std::optional<std::vector<ListedEntry>> ListHeaderInProcess(const std::string& archive) {
  struct stat st {};
  if (archive.empty() || ::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const ThreadUtf8Locale utf8;  // outlives the reader: every conversion of it happens in UTF-8
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  if (!reader || archive_read_support_format_7zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return std::nullopt;
  std::vector<ListedEntry> entries;
  struct archive_entry* e = nullptr;
  int rc;
  while ((rc = archive_read_next_header(reader.get(), &e)) == ARCHIVE_OK) {
    // The name as libarchive converted it to the thread's character set: UTF-8 itself, or else, since a header read
    // without a warning converted every character, a name that came out all ASCII was ASCII and is its own UTF-8
    // form. Other names are asked for in UTF-8, which costs a converter of their own each.
    const char* local = archive_entry_pathname(e);
    const char* name = local && (utf8.active() || IsAscii(local)) ? local : archive_entry_pathname_utf8(e);
    if (archive_entry_is_metadata_encrypted(e) || !name || !*name) return std::nullopt;
    ListedEntry entry;
    entry.encrypted = archive_entry_is_data_encrypted(e) != 0;
    entry.name = name;
    while (entry.name.size() > 1 && entry.name.back() == '/') entry.name.pop_back();
    entry.size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    entry.folder = archive_entry_filetype(e) == AE_IFDIR;
    entry.link = archive_entry_filetype(e) == AE_IFLNK;
    entries.push_back(std::move(entry));
  }
  if (rc != ARCHIVE_EOF) return std::nullopt;
  return entries;
}

// ---- listings handed out ------------------------------------------------------------------------------------

struct Listing {
  std::vector<ListedEntry> entries;
  std::vector<QelArchiveEntry> raw;
};

std::mutex gListingsMutex;
std::set<Listing*>& Listings() {
  static std::set<Listing*> live;
  return live;
}

// The process's file-mode mask, read without changing it (umask(2) would set it for every thread meanwhile).
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// ---- extraction ---------------------------------------------------------------------------------------------

// A private folder inside the target folder: same file system, so finished files move by rename.
struct Staging {
  fs::path path;
  ~Staging() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Checks the items of the open folder `fd` (taken over), which lies at `rel` ('/'-separated, empty for the root)
// below the extraction root. `rel` is built up in place and given back as it came.
int32_t CheckStagingFolder(int fd, std::string& rel) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return QEL_ERROR_WRITE;
  }
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  const std::size_t base = rel.size();
  int32_t code = QEL_ERROR_NONE;
  while (code == QEL_ERROR_NONE) {
    errno = 0;
    const struct dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) code = QEL_ERROR_WRITE;
      break;
    }
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    rel.resize(base);
    if (base) rel += '/';
    rel += name;
    if (!IsSafeEntryName(rel)) {
      code = QEL_ERROR_UNSAFE_ENTRY;
      break;
    }
    unsigned char type = item->d_type;
    if (type == DT_UNKNOWN) {  // a file system that does not say: ask
      struct stat st {};
      if (::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        code = QEL_ERROR_WRITE;
        break;
      }
      type = static_cast<unsigned char>(IFTODT(st.st_mode));
    }
    if (type == DT_REG) continue;
    if (type == DT_DIR) {
      const int sub = ::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      code = sub < 0 ? QEL_ERROR_WRITE : CheckStagingFolder(sub, rel);
      continue;
    }
    if (type != DT_LNK) {
      code = QEL_ERROR_UNSAFE_ENTRY;
      break;
    }
    std::string target(256, '\0');
    while (true) {
      const ssize_t n = ::readlinkat(::dirfd(dir), item->d_name, target.data(), target.size());
      if (n < 0) {
        code = QEL_ERROR_WRITE;
        break;
      }
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (code == QEL_ERROR_NONE && !LinkStaysInside(std::string_view(rel).substr(0, base), target))
      code = QEL_ERROR_UNSAFE_ENTRY;
  }
  rel.resize(base);
  return code;
}

// Every extracted item is a folder, a file or a link that stays inside; names are safe. The kinds come from the
// directory listing itself (d_type), so a plain file or folder costs no call of its own.
int32_t CheckStaging(const fs::path& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return QEL_ERROR_WRITE;
  std::string rel;
  return CheckStagingFolder(fd, rel);
}

// Moves the checked items of `from` (a folder of the staging tree) into `to`, asking about files that exist. An
// item whose name is free in the target moves in one rename, a folder with everything below it; only folders that
// exist on both sides are walked.
int32_t MoveFolderContents(const fs::path& from, const fs::path& to, QelOverwriteCallback overwrite) {
  std::error_code ec;
  std::vector<fs::directory_entry> items;
  for (fs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
    if (ec) return QEL_ERROR_WRITE;
    items.push_back(*it);
  }
  if (ec) return QEL_ERROR_WRITE;
  std::sort(items.begin(), items.end());  // a stable order for the overwrite questions
  for (const fs::directory_entry& item : items) {
    const fs::path target = to / item.path().filename();
    const fs::file_status have = fs::symlink_status(target, ec);
    const bool isFolder = item.is_directory(ec) && !item.is_symlink(ec);
    if (!fs::exists(have)) {
      fs::rename(item.path(), target, ec);
      if (ec) return QEL_ERROR_WRITE;
      continue;
    }
    if (isFolder) {
      if (fs::is_symlink(have)) return QEL_ERROR_UNSAFE_ENTRY;  // never write through a link in the target
      if (!fs::is_directory(have)) return QEL_ERROR_WRITE;
      if (int32_t code = MoveFolderContents(item.path(), target, overwrite)) return code;
      continue;
    }
    if (fs::is_directory(have)) return QEL_ERROR_WRITE;
    if (overwrite) {
      const int32_t answer = overwrite(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      if (answer == 1) continue;
      if (answer != 4) return QEL_ERROR_STOPPED;
    }
    fs::rename(item.path(), target, ec);
    if (ec) return QEL_ERROR_WRITE;
  }
  return QEL_ERROR_NONE;
}

int32_t MoveIntoPlace(const fs::path& staging, const fs::path& dest, QelOverwriteCallback overwrite) {
  return MoveFolderContents(staging, dest, overwrite);
}

// Reads 7zz's -bsp1 progress ("  45% 3 - dir/name", separated by backspaces and carriage returns).
class ProgressReader {
 public:
  ProgressReader(QelProgressCallback cb, std::int64_t total) : cb_(cb), total_(total) {}
  bool feed(std::string_view chunk) {
    for (char c : chunk) {
      if (c == '\b' || c == '\r' || c == '\n') {
        if (!line()) return false;
        buf_.clear();
      } else {
        buf_ += c;
      }
    }
    return true;
  }
  bool finish() { return line() && (!cb_ || cb_(name_.c_str(), total_, total_) != 0); }

 private:
  bool line() {
    std::size_t i = buf_.find_first_not_of(' ');
    if (i == std::string::npos || !cb_) return true;
    int percent = 0;
    std::size_t j = i;
    while (j < buf_.size() && buf_[j] >= '0' && buf_[j] <= '9') percent = percent * 10 + (buf_[j++] - '0');
    if (j == i || j >= buf_.size() || buf_[j] != '%') return true;
    const std::size_t dash = buf_.find(" - ", j);
    if (dash != std::string::npos) name_ = buf_.substr(dash + 3);
    const std::int64_t done = total_ * std::min(percent, 100) / 100;
    if (done == lastDone_ && name_ == lastName_) return true;
    lastDone_ = done;
    lastName_ = name_;
    return cb_(name_.c_str(), done, total_) != 0;
  }
  QelProgressCallback cb_;
  std::int64_t total_;
  std::string buf_, name_, lastName_;
  std::int64_t lastDone_ = -1;
};

int32_t Extract(const char* archiveArg, const char* destArg, const TSZW_TARGETFILES* targets, int32_t flag,
                const char* passwordArg, QelPasswordCallback passwordCb, QelProgressCallback progressCb,
                QelOverwriteCallback overwriteCb) {
  const std::string archive = archiveArg ? archiveArg : "";
  std::string password = passwordArg ? passwordArg : "";
  if (!destArg || !*destArg) return QEL_ERROR_WRITE;
  // A whole archive whose header is not encrypted is listed from that header in-process; everything else through
  // 7zz (names for a selection must be 7zz's own). The password of encrypted entries is then not tried on its own:
  // the extraction decodes and checks every entry into the private work folder, and a wrong password fails it
  // there (1003) with nothing reaching the target.
  std::vector<ListedEntry> entries;
  if (auto header = targets ? std::nullopt : ListHeaderInProcess(archive)) {
    entries = std::move(*header);
    if (std::any_of(entries.begin(), entries.end(), [](const ListedEntry& e) { return e.encrypted; })) {
      if (password.empty() && passwordCb) password = AskPassword(passwordCb);
      if (password.empty() || password.find_first_of("\r\n") != std::string::npos) return QEL_ERROR_CANNOT_OPEN;
    }
  } else if (int32_t code = ListEntries(archive, password, passwordCb, entries)) {
    return code;
  }

  // The entries to write: all, or those the list names (exactly, else ignoring ASCII case).
  std::vector<const ListedEntry*> chosen;
  if (!targets) {
    for (const auto& e : entries) chosen.push_back(&e);
  } else {
    if (targets->Count < 0 || (targets->Count > 0 && !targets->Files)) return QEL_ERROR_ILLEGAL_PATH;
    std::map<std::string, const ListedEntry*> byName;
    for (const auto& e : entries) byName.emplace(e.name, &e);
    for (int32_t i = 0; i < targets->Count; ++i) {
      const std::string want = targets->Files[i] ? targets->Files[i] : "";
      const ListedEntry* hit = nullptr;
      if (auto it = byName.find(want); it != byName.end()) hit = it->second;
      for (const auto& e : entries)
        if (!hit && e.name.size() == want.size() &&
            std::equal(e.name.begin(), e.name.end(), want.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
          hit = &e;
      if (!hit) return QEL_ERROR_ILLEGAL_PATH;  // names no entry (an unsafe entry is refused below)
      chosen.push_back(hit);
    }
  }
  for (const ListedEntry* e : chosen)
    if (!IsSafeEntryName(e->name)) return QEL_ERROR_UNSAFE_ENTRY;
  if (chosen.empty()) return QEL_ERROR_NONE;

  const fs::path dest(destArg);
  std::error_code ec;
  // A target folder that does not exist yet is made by renaming the checked work folder to it: the work folder
  // then lies beside it, and nothing is moved or removed afterwards. Into an existing folder the work folder lies
  // inside it and the checked items move in by renames of whole folders where their names are free.
  const bool fresh = !fs::exists(fs::symlink_status(dest, ec));
  const fs::path home = fresh ? dest.parent_path() : dest;
  if (!home.empty()) fs::create_directories(home, ec);
  if (!home.empty() && !fs::is_directory(home, ec)) return QEL_ERROR_WRITE;
  // What the listing says the entries take must fit on the target's disk before 7zz writes anything: a small
  // archive of a huge (or sparse) file is refused here instead of filling the disk.
  std::int64_t total = 0;
  for (const ListedEntry* e : chosen) total += std::max<std::int64_t>(e->size, 0);
  struct statvfs disk {};
  if (::statvfs(home.empty() ? "." : home.c_str(), &disk) == 0 &&
      static_cast<unsigned long long>(total) > static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize)
    return QEL_ERROR_DISK_FULL;
  Staging staging;
  std::string templ = (home / ((fresh ? "." + dest.filename().string() : std::string()) + ".qel-extract-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) return QEL_ERROR_WRITE;  // mode 0700
  staging.path = templ;

  // The items land in the work folder itself, or below it when a list of names has to lie beside them. 7zz runs
  // in that folder and writes into ".": it names every file it makes and every folder it makes or dates by a
  // path from its current folder, so short relative names spare it walking the whole folder path each time.
  const bool listed = targets && chosen.size() != entries.size();
  const fs::path out = listed ? staging.path / "out" : staging.path;
  if (listed && !fs::create_directory(out, ec)) return QEL_ERROR_WRITE;
  std::vector<std::string> args = {flag ? "e" : "x", "-t7z", "-y", "-aoa", "-spd", "-bso0",
                                   progressCb ? "-bsp1" : "-bsp0", "-bse2", "-sccUTF-8", "-scsUTF-8", "-o."};
  if (listed) {
    const fs::path list = fs::absolute(staging.path / ".list", ec);
    if (ec) return QEL_ERROR_WRITE;
    std::string text;
    for (const ListedEntry* e : chosen) text += e->name + "\n";
    FILE* f = std::fopen(list.c_str(), "wb");
    if (!f) return QEL_ERROR_WRITE;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) return QEL_ERROR_WRITE;
    args.push_back("-i@" + list.string());
  }
  args.push_back("--");
  const fs::path archivePath = fs::absolute(archive, ec);  // 7zz does not run in our current folder
  if (ec) return QEL_ERROR_NOT_FOUND;
  args.push_back(archivePath.string());

  ProgressReader progress(progressCb, total);
  const ToolResult r = RunSevenZip(
      args, PasswordInput(password), [&](std::string_view chunk) { return progress.feed(chunk); }, out.string());
  if (r.stopped) return QEL_ERROR_STOPPED;
  if (r.exitCode != 0) return ClassifyFailure(r);
  if (listed && fs::is_empty(out, ec) && !ec) {  // only empty folders were asked for and none were written
    if (fresh) fs::create_directory(dest, ec);
    return QEL_ERROR_NONE;
  }
  if (int32_t code = CheckStaging(out)) return code;
  if (!progress.finish()) return QEL_ERROR_STOPPED;
  if (fresh) {
    // The new folder gets the mode a folder made for the caller gets; the work folder was private until now.
    ::chmod(out.c_str(), 0777 & ~ProcessUmask());
    if (::rename(out.c_str(), dest.c_str()) == 0) return QEL_ERROR_NONE;
    ::chmod(out.c_str(), 0700);
    // Someone made the folder meanwhile: move into it as into any existing folder.
    if (!fs::create_directory(dest, ec) && !fs::is_directory(dest, ec)) return QEL_ERROR_WRITE;
  }
  return MoveIntoPlace(out, dest, overwriteCb);
}

}  // namespace
}  // namespace platform::archive

using namespace platform::archive;

extern "C" {

int32_t ExtractArchive(const char* archive, int32_t /*mode*/, const char* destFolder,
                       const TSZW_TARGETFILES* targetFiles, int32_t flag, const char* password,
                       QelPasswordCallback passwordCallback, QelProgressCallback progressCallback,
                       QelQueryCallback /*queryCallback*/, QelOverwriteCallback overwriteCallback) {
  try {
    const int32_t code = Extract(archive, destFolder, targetFiles, flag, password, passwordCallback,
                                 progressCallback, overwriteCallback);
    tLastError = code;
    return code == QEL_ERROR_NONE ? 1 : 0;
  } catch (...) {
    return Fail(QEL_ERROR_GENERAL);
  }
}

intptr_t OpenListArchive(const char* archive, int32_t, QelPasswordCallback passwordCallback, int32_t, int32_t,
                         int32_t, const char* password, QelArchiveEntry** entries, int32_t* count) {
  try {
    if (entries) *entries = nullptr;
    if (count) *count = 0;
    auto listing = std::make_unique<Listing>();
    std::string pw = password ? password : "";
    if (int32_t code = ListEntries(archive ? archive : "", pw, passwordCallback, listing->entries))
      return Fail(code);
    for (const auto& e : listing->entries)
      listing->raw.push_back({e.name.c_str(), e.size, e.packedSize, 0, e.fileTime, e.attributes, 0});
    if (entries) *entries = listing->raw.empty() ? nullptr : listing->raw.data();
    if (count) *count = static_cast<int32_t>(listing->raw.size());
    tLastError = 0;
    std::lock_guard lock(gListingsMutex);
    Listings().insert(listing.get());
    return reinterpret_cast<intptr_t>(listing.release());
  } catch (...) {
    return Fail(QEL_ERROR_GENERAL);
  }
}

void CloseListArchive(intptr_t handle) {
  auto* listing = reinterpret_cast<Listing*>(handle);
  {
    std::lock_guard lock(gListingsMutex);
    if (!Listings().erase(listing)) return;
  }
  delete listing;
}

int32_t GetLastArchiveError(void) { return tLastError; }

}  // extern "C"

static_assert(sizeof(QelArchiveEntry) == 48, "entries are 48 bytes");
