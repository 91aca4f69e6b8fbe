#include "platform/msi/change_journal.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/machine/root_file.h"

namespace platform::msi {

namespace m = platform::machine;

namespace {

constexpr const char* kJournalName = "rollback.rbs";

std::string journalFolder() {
  std::string drive = m::currentProfile().systemDrive;
  if (drive.empty()) drive = "C:";
  return drive + "\\Config.Msi\\";
}

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string hex(std::string_view data) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string unhex(std::string_view s) {
  auto v = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(v(s[i]) * 16 + v(s[i + 1])));
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

bool keyExists(HKEY root, uint32_t view, std::string_view key) {
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return false;
  m::RegCloseKey(h);
  return true;
}

struct OldValue {
  bool existed = false;
  RegType type = RegType::None;
  std::string data;
};

OldValue readValue(HKEY root, uint32_t view, std::string_view key, std::string_view name) {
  OldValue old;
  HKEY h = 0;
  if (m::RegOpenKeyEx(root, key, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) return old;
  uint32_t size = 0;
  RegType type = RegType::None;
  if (m::RegQueryValueEx(h, name, &type, nullptr, &size) == m::kErrorSuccess) {
    std::string data(size, '\0');
    if (m::RegQueryValueEx(h, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size) == m::kErrorSuccess) {
      data.resize(size);
      old = {true, type, std::move(data)};
    }
  }
  m::RegCloseKey(h);
  return old;
}

void restoreValue(HKEY root, uint32_t view, const std::string& key, const std::string& name, bool existed,
                  RegType type, const std::string& data) {
  HKEY h = 0;
  if (existed) {
    if (m::RegCreateKeyEx(root, key, 0, m::kKeyAllAccess | view, &h) != m::kErrorSuccess) return;
    m::RegSetValueEx(h, name, type, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
  } else {
    if (m::RegOpenKeyEx(root, key, 0, m::kKeyAllAccess | view, &h) != m::kErrorSuccess) return;
    m::RegDeleteValue(h, name);
  }
  m::RegCloseKey(h);
}

bool fileExists(std::string_view path) {
  uint32_t a = m::GetFileAttributes(path);
  return a != 0xFFFFFFFF && !(a & m::kFileAttributeDirectory);
}

bool folderExists(std::string_view path) {
  uint32_t a = m::GetFileAttributes(path);
  return a != 0xFFFFFFFF && (a & m::kFileAttributeDirectory);
}

void forceDelete(std::string_view path) {
  if (!fileExists(path)) return;
  m::SetFileAttributes(path, m::kFileAttributeNormal);
  m::DeleteFile(path);
}

std::string parentOf(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  size_t slash = p.rfind('\\');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string withoutSlash(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

// A file that cannot be deleted now: a running program's image, or one open without sharing its deletion.
bool heldAgainstDeletion(const std::filesystem::path& host) {
  return m::shareConflict(host, m::kDeleteAccess, true) != m::kErrorSuccess;
}

// Open without sharing its deletion: not even a rename is possible.
bool heldAgainstRenaming(const std::filesystem::path& host) {
  return m::shareConflict(host, m::kDeleteAccess) != m::kErrorSuccess;
}

bool pendingDeletion(const std::string& path) {
  for (const auto& op : m::pendingFileRenames())
    if (op.target.empty() && platform::text::AnsiSameText(op.source, path)) return true;
  return false;
}

// The deletion of `path` at the restart (once, however often a run asks for it).
void deleteAtRestart(const std::string& path, RestartWork& restart) {
  restart.needed = true;
  restart.leaving.insert(platform::text::AnsiUpperCase(path));
  if (pendingDeletion(path)) return;
  if (m::MoveFileEx(path, "", m::kMoveFileDelayUntilReboot))
    restart.operations.push_back("Scheduling reboot operation: Deleting file " + path +
                                 ". Must reboot to complete operation.");
}

// The removal of a folder at the restart, after every operation recorded before it (so after the deletion of
// the files that keep it from going now).
void removeFolderAtRestart(const std::string& folder, RestartWork& restart) {
  restart.needed = true;
  restart.leaving.insert(platform::text::AnsiUpperCase(folder));
  m::removePendingFileRename(folder, "");
  m::MoveFileEx(folder, "", m::kMoveFileDelayUntilReboot);
}

// The folder holds nothing but what goes at the restart.
bool emptiedAtRestart(const std::string& folder, const RestartWork& restart) {
  auto host = m::resolveWindowsPath(folder);
  std::error_code ec;
  if (restart.leaving.empty() || !host || !std::filesystem::is_directory(*host, ec)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(*host, ec)) {
    std::string name = platform::text::Utf8ToAnsi(entry.path().filename().string());
    if (!restart.leaving.count(platform::text::AnsiUpperCase(folder + "\\" + name))) return false;
  }
  return !ec;
}

// Deletes a file now or, when it is in use, at the restart.
void deleteNowOrAtRestart(const std::string& path, RestartWork& restart) {
  forceDelete(path);
  if (!fileExists(path)) return;
  auto host = m::resolveWindowsPath(path);
  if (host && heldAgainstDeletion(*host)) deleteAtRestart(path, restart);
}

// A free name in `folder` (a Windows path with a trailing backslash) for a file of the journal.
std::string freeJournalName(const std::string& folder, unsigned* counter) {
  for (;;) {
    std::string name = folder + std::to_string(++*counter) + ".rbf";
    if (m::GetFileAttributes(name) == m::kInvalidFileAttributes) return name;
  }
}

// Beside `target`, a name for the file that replaces it at the restart.
std::string waitingName(std::string_view target) {
  for (unsigned n = 0;; ++n) {
    std::string name = std::string(target) + ".~" + std::to_string(n);
    if (m::GetFileAttributes(name) == m::kInvalidFileAttributes) return name;
  }
}

bool replaceAtRestart(const std::string& waiting, const std::string& target, RestartWork& restart) {
  if (!m::MoveFileEx(waiting, target, m::kMoveFileReplaceExisting | m::kMoveFileDelayUntilReboot)) return false;
  restart.needed = true;
  restart.operations.push_back("Scheduling reboot operation: Moving file " + waiting + " to " + target +
                               ". Must reboot to complete operation.");
  return true;
}

}  // namespace

bool ChangeJournal::begin() {
  folder_ = journalFolder();
  std::string dir = folder_.substr(0, folder_.size() - 1);
  uint32_t rc = m::SHCreateDirectoryEx(dir);
  if (rc != 0 && rc != 183) return false;
  m::SetFileAttributes(dir, m::kFileAttributeHidden | m::kFileAttributeSystem);
  auto host = m::resolveWindowsPath(folder_ + kJournalName);
  if (!host) return false;
  hostFolder_ = host->parent_path();
  const int fd = m::openFileInRoot(*host, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  file_ = ::fdopen(fd, "w");
  if (!file_) {
    ::close(fd);
    return false;
  }
  return true;
}

ChangeJournal::~ChangeJournal() {
  if (file_) rollback();
  closeHandles();
}

void ChangeJournal::record(const std::vector<std::string>& fields) {
  if (!file_) return;
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line.push_back('\t');
    const std::string& field = fields[i];
    if (field.find_first_of("\\\t\n\r") == std::string::npos) line += field;
    else line += escape(field);
  }
  line.push_back('\n');
  // A registry change inside the write batch reaches the disk only when the batch commits, which writes the
  // kept lines out first.
  const bool registry = fields[0] == "V" || fields[0] == "K+" || fields[0] == "K-";
  if (deferring_ && registry && m::store::inWriteBatch()) {
    deferred_ += line;
    return;
  }
  writeDeferred();
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);  // on disk before the change it describes (survives the process being killed)
}

void ChangeJournal::deferBatchedRegistryLines(bool on) {
  writeDeferred();
  deferring_ = on;
}

bool ChangeJournal::writeDeferred() {
  if (deferred_.empty() || !file_) return true;
  const bool written = std::fwrite(deferred_.data(), 1, deferred_.size(), file_) == deferred_.size() &&
                       std::fflush(file_) == 0;
  deferred_.clear();
  return written;
}

// (A file in use that an earlier run left here for the restart keeps its name.)
std::string ChangeJournal::backupName() { return freeJournalName(folder_, &backups_); }

long ChangeJournal::createKey(HKEY root, uint32_t view, std::string_view key) {
  std::vector<std::string> prefixes;  // the key and each of its parents, shortest first
  std::string prefix;
  size_t start = 0;
  while (start <= key.size()) {
    size_t slash = key.find('\\', start);
    std::string_view part = key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) {
      if (!prefix.empty()) prefix += '\\';
      prefix += part;
      prefixes.push_back(prefix);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The deepest level that exists; every level below it is journalled and made, parents first.
  size_t have = prefixes.size();
  while (have > 0 && !keyExists(root, view, prefixes[have - 1])) --have;
  for (size_t level = have; level < prefixes.size(); ++level) {
    record({"K+", std::to_string(root), std::to_string(view), prefixes[level]});
    HKEY h = 0;
    long rc = m::RegCreateKeyEx(root, prefixes[level], 0, m::kKeyAllAccess | view, &h);
    if (rc != m::kErrorSuccess) return rc;
    m::RegCloseKey(h);
  }
  return m::kErrorSuccess;
}

HKEY ChangeJournal::openForValues(HKEY root, uint32_t view, std::string_view key, long* rc) {
  // Values mostly come in runs of one key: the last key's handle is found without building its name.
  if (last_.handle && last_.root == root && last_.view == view && last_.key == key) {
    *rc = m::kErrorSuccess;
    return last_.handle;
  }
  std::string known = std::to_string(root) + ":" + std::to_string(view) + ":" + platform::text::AnsiUpperCase(key);
  if (auto open = handles_.find(known); open != handles_.end()) {
    *rc = m::kErrorSuccess;
    last_ = {root, view, std::string(key), open->second};
    return open->second;
  }
  HKEY h = 0;
  *rc = m::RegOpenKeyEx(root, key, 0, m::kKeyAllAccess | view, &h);
  // A key that opened exists with its parents; one that did not is made (each new level journalled).
  if (*rc != m::kErrorSuccess && (*rc == m::kErrorFileNotFound || !knownKeys_.count(known))) {
    *rc = createKey(root, view, key);
    if (*rc != m::kErrorSuccess) return 0;
    *rc = m::RegOpenKeyEx(root, key, 0, m::kKeyAllAccess | view, &h);
  }
  if (*rc != m::kErrorSuccess) return 0;
  knownKeys_.insert(known);
  handles_.emplace(std::move(known), h);
  last_ = {root, view, std::string(key), h};
  return h;
}

void ChangeJournal::forgetKeys(HKEY root, uint32_t view, std::string_view key) {
  last_ = {};
  // Every key at or below `key`: the folded path itself and the names that continue it with a backslash.
  const std::string prefix = std::to_string(root) + ":" + std::to_string(view) + ":" + platform::text::AnsiUpperCase(key);
  for (auto it = handles_.lower_bound(prefix); it != handles_.end() && it->first.rfind(prefix, 0) == 0;) {
    if (it->first.size() > prefix.size() && it->first[prefix.size()] != '\\') {
      ++it;
      continue;
    }
    m::RegCloseKey(it->second);
    it = handles_.erase(it);
  }
  for (auto it = knownKeys_.lower_bound(prefix); it != knownKeys_.end() && it->rfind(prefix, 0) == 0;) {
    if (it->size() > prefix.size() && (*it)[prefix.size()] != '\\') ++it;
    else it = knownKeys_.erase(it);
  }
}

void ChangeJournal::closeHandles() {
  last_ = {};
  for (const auto& [known, h] : handles_) m::RegCloseKey(h);
  handles_.clear();
}

long ChangeJournal::setValue(HKEY root, uint32_t view, std::string_view key, std::string_view name, RegType type,
                             std::string_view data) {
  long rc = m::kErrorSuccess;
  HKEY h = openForValues(root, view, key, &rc);
  if (!h) return rc;
  // The old state is journalled in the same registry call that makes the change, before the write; an unchanged
  // value is left alone. The handle stays open for the run; one whose key went meanwhile is opened again.
  auto journalOld = [&](bool existed, RegType oldType, std::string_view old) {
    if (existed && oldType == type && old == data) return false;
    record({"V", std::to_string(root), std::to_string(view), std::string(key), std::string(name), existed ? "1" : "0",
            std::to_string(static_cast<uint32_t>(existed ? oldType : RegType::None)), hex(existed ? old : "")});
    return true;
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  rc = m::RegReplaceValue(h, name, type, bytes, static_cast<uint32_t>(data.size()), journalOld);
  if (rc == m::kErrorKeyDeleted) {
    forgetKeys(root, view, key);
    if (!(h = openForValues(root, view, key, &rc))) return rc;
    rc = m::RegReplaceValue(h, name, type, bytes, static_cast<uint32_t>(data.size()), journalOld);
  }
  return rc;
}

long ChangeJournal::deleteValue(HKEY root, uint32_t view, std::string_view key, std::string_view name) {
  OldValue old = readValue(root, view, key, name);
  if (!old.existed) return m::kErrorFileNotFound;
  record({"V", std::to_string(root), std::to_string(view), std::string(key), std::string(name), "1",
          std::to_string(static_cast<uint32_t>(old.type)), hex(old.data)});
  HKEY h = 0;
  long rc = m::RegOpenKeyEx(root, key, 0, m::kKeyAllAccess | view, &h);
  if (rc != m::kErrorSuccess) return rc;
  rc = m::RegDeleteValue(h, name);
  m::RegCloseKey(h);
  return rc;
}

long ChangeJournal::deleteTree(HKEY root, uint32_t view, std::string_view key) {
  if (!keyExists(root, view, key)) return m::kErrorFileNotFound;
  // Snapshot the tree, parents before children, so a rollback can build it again.
  std::vector<std::string> pending{std::string(key)};
  while (!pending.empty()) {
    std::string k = pending.back();
    pending.pop_back();
    record({"K-", std::to_string(root), std::to_string(view), k});
    HKEY h = 0;
    if (m::RegOpenKeyEx(root, k, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) continue;
    std::string name;
    RegType type;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; m::RegEnumValue(h, i, &name, &type, &data) == m::kErrorSuccess; ++i)
      record({"V", std::to_string(root), std::to_string(view), k, name, "1", std::to_string(static_cast<uint32_t>(type)),
              hex(std::string(data.begin(), data.end()))});
    for (uint32_t i = 0; m::RegEnumKeyEx(h, i, &name) == m::kErrorSuccess; ++i) pending.push_back(k + "\\" + name);
    m::RegCloseKey(h);
  }
  forgetKeys(root, view, key);
  std::string parent = parentOf(key);
  std::string leaf(key.substr(parent.empty() ? 0 : parent.size() + 1));
  HKEY p = root;
  if (!parent.empty() && m::RegOpenKeyEx(root, parent, 0, m::kKeyAllAccess | view, &p) != m::kErrorSuccess)
    return m::kErrorFileNotFound;
  long rc = m::RegDeleteTree(p, leaf);
  if (p != root) m::RegCloseKey(p);
  return rc;
}

void ChangeJournal::pruneEmptyKeys(HKEY root, uint32_t view, std::string_view key, size_t stopDepth) {
  std::string k(key);
  while (!k.empty()) {
    size_t depth = 1;
    for (char c : k) depth += c == '\\';
    if (depth <= stopDepth) return;
    HKEY h = 0;
    if (m::RegOpenKeyEx(root, k, 0, m::kKeyRead | view, &h) != m::kErrorSuccess) {
      k = parentOf(k);
      continue;
    }
    m::RegKeyInfo info;
    long rc = m::RegQueryInfoKey(h, &info);
    m::RegCloseKey(h);
    if (rc != m::kErrorSuccess || info.subKeys || info.values) return;
    record({"K-", std::to_string(root), std::to_string(view), k});
    forgetKeys(root, view, k);
    if (m::RegDeleteKeyEx(root, k, view) != m::kErrorSuccess) return;
    k = parentOf(k);
  }
}

uint32_t ChangeJournal::createFolder(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (p.empty()) return m::kErrorSuccess;
  if (folderExists(p)) return m::kErrorSuccess;
  std::string parent = parentOf(p);
  if (!parent.empty() && parent.size() > 2) {
    uint32_t rc = createFolder(parent);
    if (rc) return rc;
  }
  record({"D+", p});
  listings_.erase(platform::text::AnsiUpperCase(parent));
  if (!m::CreateDirectory(p)) return m::GetLastError();
  createdFolders_.push_back(p);
  return m::kErrorSuccess;
}

uint32_t ChangeJournal::removeFolder(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (!folderExists(p)) return m::kErrorSuccess;
  record({"D-", p});
  listings_.erase(platform::text::AnsiUpperCase(parentOf(p)));
  listings_.erase(platform::text::AnsiUpperCase(p));
  if (!m::RemoveDirectory(p)) {
    const uint32_t error = m::GetLastError();
    if (!emptiedAtRestart(p, restart_)) return error;
    removeFolderAtRestart(p, restart_);
  }
  return m::kErrorSuccess;
}

void ChangeJournal::pruneEmptyFolders(std::string_view folder, std::string_view stopAt) {
  std::string p(folder), stop(stopAt);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  while (!stop.empty() && stop.back() == '\\') stop.pop_back();
  while (p.size() > 3 && p.size() > stop.size()) {
    if (!folderExists(p)) {
      p = parentOf(p);
      continue;
    }
    record({"D-", p});
    listings_.erase(platform::text::AnsiUpperCase(parentOf(p)));
    listings_.erase(platform::text::AnsiUpperCase(p));
    if (!m::RemoveDirectory(p)) {
      // Not empty (or refused): the folders above stay too, unless what it holds goes at the restart.
      if (!emptiedAtRestart(p, restart_)) return;
      removeFolderAtRestart(p, restart_);
    }
    p = parentOf(p);
  }
}

uint32_t ChangeJournal::placeFile(std::string_view source, std::string_view target, bool move) {
  listings_.erase(platform::text::AnsiUpperCase(parentOf(target)));
  listings_.erase(platform::text::AnsiUpperCase(parentOf(source)));
  uint32_t rc = createFolder(parentOf(target));
  if (rc) return rc;
  if (fileExists(target)) {
    std::string backup = backupName();
    record({"F~", std::string(target), backup});
    uint32_t attrs = m::GetFileAttributes(target);
    if (attrs & m::kFileAttributeReadOnly) m::SetFileAttributes(target, attrs & ~m::kFileAttributeReadOnly);
    if (!m::MoveFileEx(target, backup, m::kMoveFileReplaceExisting)) {
      const uint32_t error = m::GetLastError();
      if (attrs & m::kFileAttributeReadOnly) m::SetFileAttributes(target, attrs);
      if (error != m::kErrorSharingViolation) return error;
      return placeAtRestart(source, target, move);
    }
  } else {
    record({"F+", std::string(target)});
  }
  bool ok = move ? m::MoveFileEx(source, target, m::kMoveFileReplaceExisting | m::kMoveFileCopyAllowed)
                 : m::CopyFile(source, target, false);
  return ok ? m::kErrorSuccess : m::GetLastError();
}

uint32_t ChangeJournal::placeAtRestart(std::string_view source, std::string_view target, bool move) {
  const std::string waiting = waitingName(target);
  record({"F@", std::string(target), waiting});
  const bool placed = move ? m::MoveFileEx(source, waiting, m::kMoveFileReplaceExisting | m::kMoveFileCopyAllowed)
                           : m::CopyFile(source, waiting, false);
  if (!placed) return m::GetLastError();
  if (!replaceAtRestart(waiting, std::string(target), restart_)) return m::GetLastError();
  return m::kErrorSuccess;
}

ChangeJournal::FolderListing::FolderListing(FolderListing&& other) noexcept
    : host(std::move(other.host)), names(std::move(other.names)), fd(std::exchange(other.fd, -1)) {}

ChangeJournal::FolderListing::~FolderListing() {
  if (fd >= 0) ::close(fd);
}

uint32_t ChangeJournal::createFile(std::string_view target,
                                   const std::function<int(int folder, const std::string& name)>& make) {
  std::string folder = parentOf(target);
  std::string name(target.substr(folder.size() + 1));
  auto known = listings_.find(platform::text::AnsiUpperCase(folder));
  FolderListing* listing = known == listings_.end() ? nullptr : &known->second;
  if (!listing) {
    uint32_t rc = createFolder(folder);
    if (rc) return rc;
    listing = listFolder(folder);
    if (!listing) return m::kErrorPathNotFound;
  }
  const std::string upper = platform::text::AnsiUpperCase(name);
  if (listing->names.count(upper)) return m::kErrorFileExists;
  if (m::isReservedDeviceName(name) || name.find_first_of("<>:\"/\\|?*") != std::string::npos) return m::kErrorInvalidName;
  if (listing->fd < 0) listing->fd = ::open(listing->host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (listing->fd < 0) return m::kErrorPathNotFound;
  record({"F+", std::string(target)});
  const int failure = make(listing->fd, platform::text::AnsiToUtf8(name));
  if (failure == EEXIST) {
    // Made meanwhile by someone else: the folder is listed again, and the caller replaces the file.
    listings_.erase(platform::text::AnsiUpperCase(folder));
    return m::kErrorFileExists;
  }
  if (failure) return failure == ENOSPC || failure == EDQUOT ? m::kErrorDiskFull : m::kErrorAccessDenied;
  listing->names.emplace(upper, name);
  return m::kErrorSuccess;
}

uint32_t ChangeJournal::deleteFile(std::string_view path) {
  std::string folder = parentOf(path);
  std::string name(path.substr(folder.size() + 1));
  FolderListing* listing = listFolder(folder);
  if (!listing) return m::kErrorSuccess;  // no such folder: nothing to delete
  std::string upper = platform::text::AnsiUpperCase(name);
  auto found = listing->names.find(upper);
  if (found == listing->names.end()) return m::kErrorSuccess;
  std::filesystem::path host = listing->host / platform::text::AnsiToUtf8(found->second);
  std::error_code ec;
  if (std::filesystem::is_directory(host, ec)) return m::kErrorAccessDenied;
  const std::string file = folder + "\\" + found->second;
  if (heldAgainstRenaming(host)) {
    // Open without sharing its deletion: it goes at the restart.
    record({"F-@", file});
    deleteAtRestart(file, restart_);
    return m::kErrorSuccess;
  }
  std::string backup = backupName();
  std::filesystem::path backupHost = hostFolder_ / backup.substr(folder_.size());
  record({"F~", file, backup});
  std::filesystem::rename(host, backupHost, ec);
  if (ec) return m::kErrorAccessDenied;
  listing->names.erase(found);
  return m::kErrorSuccess;
}

std::optional<std::filesystem::path> ChangeJournal::existingEntry(std::string_view path) {
  std::string folder = parentOf(path);
  if (folder.size() >= path.size()) return std::nullopt;
  FolderListing* listing = listFolder(folder);
  if (!listing) return std::nullopt;
  auto found = listing->names.find(platform::text::AnsiUpperCase(path.substr(folder.size() + 1)));
  if (found == listing->names.end()) return std::nullopt;
  return listing->host / platform::text::AnsiToUtf8(found->second);
}

ChangeJournal::FolderListing* ChangeJournal::listFolder(const std::string& folder) {
  std::string key = platform::text::AnsiUpperCase(folder);
  auto it = listings_.find(key);
  if (it != listings_.end()) return &it->second;
  auto host = m::resolveWindowsPath(folder);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return nullptr;
  FolderListing listing(*host);
  for (const auto& entry : std::filesystem::directory_iterator(*host, ec)) {
    std::string name = platform::text::Utf8ToAnsi(entry.path().filename().string());
    listing.names.emplace(platform::text::AnsiUpperCase(name), name);
  }
  return &listings_.emplace(key, std::move(listing)).first->second;
}

void ChangeJournal::commit() {
  closeHandles();
  if (!file_) return;
  writeDeferred();
  std::fclose(file_);
  file_ = nullptr;
  removeJournalFolder(folder_, restart_);
}

void ChangeJournal::rollback() {
  closeHandles();
  knownKeys_.clear();
  if (!file_) return;
  writeDeferred();
  std::fclose(file_);
  file_ = nullptr;
  replay(folder_ + kJournalName, restart_);
  removeJournalFolder(folder_, restart_);
}

namespace {

// The run's own scratch beside its journal (cabinet entries not yet placed, staged links, programs of custom
// actions) goes before anything is undone: on a full disk it is what holds the space that the registry's undo
// needs. The journal and the backups (N.rbf) stay for the replay.
void removeScratch(const std::filesystem::path& journalHost) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(journalHost.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    const size_t dot = name.find('.');
    const bool backup = dot != std::string::npos && dot > 0 && name.substr(dot) == ".rbf" &&
                        name.find_first_not_of("0123456789") == dot;
    if (name == kJournalName || backup) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace

void ChangeJournal::replay(const std::string& journalFile, RestartWork& restart) {
  auto host = m::resolveWindowsPath(journalFile);
  if (!host) return;
  const std::string folder = journalFile.substr(0, journalFile.rfind('\\') + 1);
  unsigned asides = 0;
  removeScratch(*host);
  std::ifstream in(*host, std::ios::binary);
  std::vector<std::vector<std::string>> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) records.push_back(splitTabs(line));
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const auto& r = *it;
    const std::string& kind = r[0];
    if (kind == "F+" && r.size() >= 2) {
      deleteNowOrAtRestart(r[1], restart);
    } else if (kind == "F~" && r.size() >= 3) {
      if (fileExists(r[2])) {
        forceDelete(r[1]);
        if (fileExists(r[1])) {
          // What the run placed is in use now. A running image moves aside into this folder (it goes at the
          // restart with the folder); a file that cannot even be renamed is replaced by its old copy at the
          // restart.
          if (!m::MoveFileEx(r[1], freeJournalName(folder, &asides), 0)) {
            const std::string waiting = waitingName(r[1]);
            if (m::MoveFileEx(r[2], waiting, m::kMoveFileReplaceExisting | m::kMoveFileCopyAllowed))
              replaceAtRestart(waiting, r[1], restart);
            continue;
          }
        }
        m::MoveFileEx(r[2], r[1], m::kMoveFileReplaceExisting);
      }
    } else if (kind == "F@" && r.size() >= 3) {
      m::removePendingFileRename(r[2], r[1]);
      forceDelete(r[2]);
    } else if (kind == "F-@" && r.size() >= 2) {
      m::removePendingFileRename(r[1], "");
    } else if (kind == "D+" && r.size() >= 2) {
      if (!m::RemoveDirectory(r[1]) && emptiedAtRestart(r[1], restart)) removeFolderAtRestart(r[1], restart);
    } else if (kind == "D-" && r.size() >= 2) {
      m::removePendingFileRename(r[1], "");
      if (!folderExists(r[1])) m::CreateDirectory(r[1]);
    } else if ((kind == "K+" || kind == "K-") && r.size() >= 4) {
      HKEY root = static_cast<HKEY>(std::stoull(r[1]));
      uint32_t view = static_cast<uint32_t>(std::stoul(r[2]));
      if (kind == "K+") {
        HKEY h = 0;
        if (m::RegOpenKeyEx(root, r[3], 0, m::kKeyRead | view, &h) == m::kErrorSuccess) {
          m::RegKeyInfo info;
          bool empty = m::RegQueryInfoKey(h, &info) == m::kErrorSuccess && !info.subKeys && !info.values;
          m::RegCloseKey(h);
          if (empty) m::RegDeleteKeyEx(root, r[3], view);
        }
      } else {
        HKEY h = 0;
        if (m::RegCreateKeyEx(root, r[3], 0, m::kKeyAllAccess | view, &h) == m::kErrorSuccess) m::RegCloseKey(h);
      }
    } else if (kind == "V" && r.size() >= 8) {
      restoreValue(static_cast<HKEY>(std::stoull(r[1])), static_cast<uint32_t>(std::stoul(r[2])), r[3], r[4],
                   r[5] == "1", static_cast<RegType>(std::stoul(r[6])), unhex(r[7]));
    }
  }
}

void ChangeJournal::removeJournalFolder(const std::string& folder, RestartWork& restart) {
  auto host = m::resolveWindowsPath(folder);
  if (!host) return;
  std::error_code ec;
  bool left = false;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(*host, ec)) entries.push_back(entry.path());
  for (const auto& entry : entries) {
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(entry, ec)) && heldAgainstDeletion(entry)) {
      // A running image moved here: it goes at the restart, and the folder after it.
      deleteAtRestart(folder + platform::text::Utf8ToAnsi(entry.filename().string()), restart);
      left = true;
      continue;
    }
    std::filesystem::remove_all(entry, ec);
  }
  if (!left) {
    std::filesystem::remove(*host, ec);
    return;
  }
  removeFolderAtRestart(withoutSlash(folder), restart);
}

bool ChangeJournal::journalPresent() { return fileExists(journalFolder() + kJournalName); }

bool ChangeJournal::rollbackAbandonedRun() {
  std::string folder = journalFolder();
  if (!fileExists(folder + kJournalName)) return false;
  RestartWork restart;
  replay(folder + kJournalName, restart);
  removeJournalFolder(folder, restart);
  return true;
}

}  // namespace platform::msi
