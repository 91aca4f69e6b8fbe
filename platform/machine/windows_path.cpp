#include "platform/machine/windows_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"

namespace platform::machine {
namespace fs = std::filesystem;
using platform::text::AnsiSameText;
using platform::text::AnsiToUtf8;
using platform::text::AnsiUpperCase;
using platform::text::TryUtf8ToAnsi;

namespace {

constexpr size_t kMaxPath = 260;       // MAX_PATH, counting the terminating zero
constexpr size_t kMaxComponent = 255;

thread_local bool tRedirectionDisabled = false;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasIllegalCharacter(std::string_view name) {
  for (unsigned char c : name)
    if (c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return true;
  return false;
}

std::vector<std::string> splitBackslash(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t bs = s.find('\\', start);
    if (bs == std::string_view::npos) bs = s.size();
    parts.emplace_back(s.substr(start, bs - start));
    start = bs + 1;
  }
  return parts;
}

void setError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
}

// An absolute path with no empty, "." or ".." component and no separator at its end.
bool isPlainAbsolute(std::string_view s) {
  if (s.size() < 2 || s.front() != '/' || s.back() == '/') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '/') continue;
    const size_t end = s.find('/', i + 1);
    const std::string_view part = s.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

bool isUnder(const fs::path& p, const fs::path& base) {
  auto [a, b] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return a == base.end();
}

// Characters that a short name cannot hold become '_'; blanks and dots vanish.
std::string shortChars(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '.') continue;
    if (c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') c = '_';
    out += c;
  }
  return AnsiUpperCase(out);
}

bool isValidShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : name)
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
  return true;
}

// Short names for every entry of one folder, in the folder's order: "" where the long name is a short name.
std::vector<std::string> shortNamesFor(const std::vector<std::string>& names) {
  std::vector<std::string> result(names.size());
  std::map<std::string, std::vector<size_t>> groups;  // "BASE6.EXT" -> indices
  for (size_t i = 0; i < names.size(); ++i) {
    if (isValidShortName(names[i])) continue;
    size_t dot = names[i].rfind('.');
    std::string base = shortChars(names[i].substr(0, dot == std::string::npos || dot == 0 ? names[i].size() : dot));
    std::string ext = dot == std::string::npos || dot == 0 ? "" : shortChars(names[i].substr(dot + 1)).substr(0, 3);
    if (base.empty()) base = "_";
    groups[base.substr(0, 6) + "." + ext].push_back(i);
  }
  for (auto& [key, indices] : groups) {
    std::sort(indices.begin(), indices.end(),
              [&](size_t a, size_t b) { return AnsiUpperCase(names[a]) < AnsiUpperCase(names[b]); });
    size_t dot = key.find('.');
    std::string base = key.substr(0, dot), ext = key.substr(dot + 1);
    for (size_t n = 0; n < indices.size(); ++n) {
      std::string tail = "~" + std::to_string(n + 1);
      result[indices[n]] = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
    }
  }
  return result;
}

struct DirEntryName {
  std::string host;  // UTF-8 as on disk
  std::string ansi;  // Windows-1252 form, empty when it has none
};

std::vector<DirEntryName> listFolder(const fs::path& folder) {
  std::vector<DirEntryName> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host = it->path().filename().string();
    out.push_back({host, TryUtf8ToAnsi(host).value_or("")});
  }
  return out;
}

// Finds the on-disk spelling of `component` in `folder`: exact, then without regard to case, then as a short
// name. Empty when there is no such entry. `exactStat` (when given) receives the entry's lstat when the exact
// spelling exists (its st_mode 0 otherwise), which spares the caller a second look.
// folder / name for a relative name, without taking the folder apart into components.
std::string joined(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string findEntry(const std::string& folder, const std::string& component, struct stat* exactStat = nullptr) {
  struct stat st;
  std::string exact = AnsiToUtf8(component);
  if (exactStat) exactStat->st_mode = 0;
  if (::lstat(joined(folder, exact).c_str(), &st) == 0) {
    if (exactStat) *exactStat = st;
    return exact;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  bool shortForm = component.find('~') != std::string::npos;
  std::string found;
  std::vector<std::string> hostNames;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (shortForm) hostNames.emplace_back(name);
    // A Windows-1252 character takes one to three bytes in UTF-8: an ASCII name must have the same length.
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii ? name.size() != component.size() : name.size() < component.size()) continue;
    auto ansi = ascii ? std::optional<std::string>(std::string(name)) : TryUtf8ToAnsi(name);
    if (ansi && AnsiSameText(*ansi, component)) {
      found = name;
      break;
    }
  }
  ::closedir(dir);
  if (!found.empty() || !shortForm) return found;
  std::vector<std::string> names;
  for (const auto& h : hostNames) names.push_back(TryUtf8ToAnsi(h).value_or(""));
  auto shorts = shortNamesFor(names);
  for (size_t i = 0; i < names.size(); ++i)
    if (!shorts[i].empty() && AnsiSameText(shorts[i], component)) return hostNames[i];
  return {};
}

bool appendComponents(WindowsPath& p, std::string_view rest, uint32_t* error);

std::optional<WindowsPath> parseAbsolute(std::string_view s, uint32_t* error) {
  WindowsPath p;
  std::string_view rest;
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    auto parts = splitBackslash(s.substr(2));
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty() || hasIllegalCharacter(parts[0]) ||
        hasIllegalCharacter(parts[1])) {
      setError(error, kErrorBadNetPath);
      return std::nullopt;
    }
    p.server = parts[0];
    p.share = parts[1];
    size_t skip = 2 + parts[0].size() + 1 + parts[1].size();
    rest = skip < s.size() ? s.substr(skip) : std::string_view();
  } else if (s.size() >= 2 && isLetter(s[0]) && s[1] == ':') {
    p.drive = upperAscii(s[0]);
    rest = s.substr(2);
  } else {
    setError(error, kErrorInvalidName);
    return std::nullopt;
  }
  if (!appendComponents(p, rest, error)) return std::nullopt;
  return p;
}

// Adds the components of `rest` (backslash separated) to p as parseAbsolute reads them: "." and empty ones
// dropped, ".." taking one away, trailing dots and blanks cut. False, with the error, for an invalid one.
bool appendComponents(WindowsPath& p, std::string_view rest, uint32_t* error) {
  for (auto& part : splitBackslash(rest)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!p.components.empty()) p.components.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    if (hasIllegalCharacter(part) || isReservedDeviceName(part)) {
      setError(error, kErrorInvalidName);
      return false;
    }
    if (part.size() > kMaxComponent) {
      setError(error, kErrorFilenameTooLong);
      return false;
    }
    p.components.push_back(std::move(part));
  }
  return true;
}

}  // namespace

bool isReservedDeviceName(std::string_view component) {
  std::string base = AnsiUpperCase(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

std::string WindowsPath::text() const {
  std::string out;
  if (drive) {
    out = std::string(1, drive) + ":";
  } else {
    out = "\\\\" + server + "\\" + share;
  }
  if (components.empty()) return drive ? out + "\\" : out;
  for (const auto& c : components) out += "\\" + c;
  return out;
}

FileNamespace::FileNamespace(fs::path root, NamespaceSettings settings)
    : root_(fs::absolute(root).lexically_normal()), settings_(std::move(settings)) {
  std::error_code ec;
  canonicalRoot_ = fs::weakly_canonical(root_, ec);
  if (ec) canonicalRoot_ = root_;
  drives_ = DriveTable::load(root_);
  currentDir_ = "C:\\";
  if (auto here = windowsPathOf(fs::current_path(ec)); here && !ec) currentDir_ = *here;
}

DriveTable FileNamespace::drives() const {
  std::lock_guard lock(mutex_);
  return drives_;
}

void FileNamespace::setDrives(DriveTable table) {
  std::lock_guard lock(mutex_);
  drives_ = std::move(table);
  for (std::string& folder : driveFolders_) folder.clear();
}

std::string FileNamespace::currentDirectory() const {
  std::lock_guard lock(mutex_);
  return currentDir_;
}

bool FileNamespace::setCurrentDirectory(std::string_view path, uint32_t* error) {
  uint32_t err = 0;
  auto r = resolve(path, &err);
  if (!r) {
    setError(error, err);
    return false;
  }
  if (!r->exists) {
    setError(error, r->parentExists ? kErrorFileNotFound : kErrorPathNotFound);
    return false;
  }
  if (!r->isDirectory) {
    setError(error, kErrorDirectory);
    return false;
  }
  std::lock_guard lock(mutex_);
  currentDir_ = r->windows.text();
  return true;
}

std::optional<WindowsPath> FileNamespace::parse(std::string_view input, uint32_t* error) const {
  if (input.empty()) {
    setError(error, kErrorPathNotFound);
    return std::nullopt;
  }
  std::string s(input);
  std::replace(s.begin(), s.end(), '/', '\\');
  bool extended = false;
  if (s.starts_with("\\\\?\\UNC\\")) {
    s = "\\\\" + s.substr(8);
    extended = true;
  } else if (s.starts_with("\\\\?\\") || s.starts_with("\\??\\")) {
    s = s.substr(4);
    extended = true;
  } else if (s.starts_with("\\\\.\\")) {
    setError(error, kErrorInvalidName);  // the device namespace has no files
    return std::nullopt;
  }
  if (!extended && s.size() >= kMaxPath) {
    setError(error, kErrorFilenameTooLong);
    return std::nullopt;
  }
  std::string absolute;
  if (s.starts_with("\\\\")) {
    absolute = s;
  } else if (s.size() >= 2 && isLetter(s[0]) && s[1] == ':') {
    if (s.size() >= 3 && s[2] == '\\') {
      absolute = s;
    } else {
      // "C:dir": relative to the current folder when it is on that drive, else to the drive root.
      std::string cur = currentDirectory();
      bool sameDrive = cur.size() >= 2 && upperAscii(cur[0]) == upperAscii(s[0]) && cur[1] == ':';
      absolute = (sameDrive ? cur : std::string(1, s[0]) + ":\\") + "\\" + s.substr(2);
    }
  } else if (s.starts_with("\\")) {
    std::string cur = currentDirectory();
    auto curPath = parseAbsolute(cur, nullptr);
    if (curPath && !curPath->drive)
      absolute = "\\\\" + curPath->server + "\\" + curPath->share + s;
    else
      absolute = cur.substr(0, 2) + s;
  } else {
    absolute = currentDirectory() + "\\" + s;
  }
  return parseAbsolute(absolute, error);
}

int FileNamespace::applyRedirection(WindowsPath& p, std::string* given) const {
  if (!settings_.wow64) return -1;
  static thread_local std::string cachedDir;
  static thread_local std::optional<WindowsPath> windir;
  if (cachedDir != settings_.windowsDir || !windir) {
    windir = parseAbsolute(settings_.windowsDir, nullptr);
    cachedDir = settings_.windowsDir;
  }
  if (!windir || p.drive != windir->drive || p.components.size() <= windir->components.size()) return -1;
  for (size_t i = 0; i < windir->components.size(); ++i)
    if (!AnsiSameText(p.components[i], windir->components[i])) return -1;
  std::string& sys = p.components[windir->components.size()];
  if (AnsiSameText(sys, "Sysnative")) {
    if (given) *given = sys;
    sys = "System32";
    return static_cast<int>(windir->components.size());
  }
  if (!AnsiSameText(sys, "System32") || tRedirectionDisabled) return -1;
  size_t next = windir->components.size() + 1;
  if (next < p.components.size()) {
    const std::string& sub = p.components[next];
    for (const char* exempt : {"catroot", "catroot2", "logfiles", "spool"})
      if (AnsiSameText(sub, exempt)) return -1;
    if (AnsiSameText(sub, "drivers") && next + 1 < p.components.size() &&
        AnsiSameText(p.components[next + 1], "etc"))
      return -1;
  }
  if (given) *given = sys;
  sys = "SysWOW64";
  return static_cast<int>(windir->components.size());
}

std::optional<fs::path> FileNamespace::baseFolder(const WindowsPath& p, uint32_t* error) const {
  auto folder = baseFolderText(p, error);
  if (!folder) return std::nullopt;
  return fs::path(std::move(*folder));
}

std::optional<std::string> FileNamespace::baseFolderText(const WindowsPath& p, uint32_t* error) const {
  if (p.drive) {
    if (p.drive >= 'A' && p.drive <= 'Z') {
      std::lock_guard lock(mutex_);
      std::string& known = driveFolders_[p.drive - 'A'];
      if (known.empty())
        if (auto folder = drives_.hostFolder(root_, p.drive)) known = std::move(*folder).native();
      if (!known.empty()) return known;
    }
    setError(error, kErrorPathNotFound);
    return std::nullopt;
  }
  fs::path unc = root_ / "unc";
  std::string server = findEntry(unc, p.server);
  if (server.empty()) {
    setError(error, kErrorBadNetPath);
    return std::nullopt;
  }
  std::string share = findEntry(unc / server, p.share);
  if (share.empty()) {
    setError(error, kErrorBadNetName);
    return std::nullopt;
  }
  return (unc / server / share).native();
}

std::optional<ResolvedPath> FileNamespace::resolve(std::string_view input, uint32_t* error) const {
  auto parsed = parse(input, error);
  if (!parsed) return std::nullopt;
  ResolvedPath r;
  r.windows = std::move(*parsed);
  std::string given;  // the redirected component as the caller spelled it
  const int redirected = applyRedirection(r.windows, &given);
  auto base = baseFolderText(r.windows, error);
  if (!base) return std::nullopt;
  struct stat st{};
  const bool baseFound = ::lstat(base->c_str(), &st) == 0;
  bool sawLink = baseFound && S_ISLNK(st.st_mode);
  bool folderExists =
      baseFound && (sawLink ? ::stat(base->c_str(), &st) == 0 && S_ISDIR(st.st_mode) : S_ISDIR(st.st_mode));
  std::string cur = std::move(*base);  // joined as a string: a path taken apart at every step costs more than the lstat
  r.exists = folderExists;
  r.isDirectory = folderExists;
  r.parentExists = folderExists;
  for (size_t i = 0; i < r.windows.components.size(); ++i) {
    std::string& comp = r.windows.components[i];
    bool last = i + 1 == r.windows.components.size();
    struct stat entry;
    std::string found = folderExists ? findEntry(cur, comp, &entry) : std::string();
    if (last) r.parentExists = folderExists;
    if (found.empty()) {
      cur = joined(cur, AnsiToUtf8(comp));
      folderExists = false;
      r.exists = false;
      r.isDirectory = false;
      continue;
    }
    cur = joined(cur, found);
    comp = platform::text::Utf8ToAnsi(found);
    // The exact spelling's lstat came with the lookup; another spelling is looked at once more.
    if (entry.st_mode == 0 && ::lstat(cur.c_str(), &entry) != 0) entry.st_mode = 0;
    bool isDir = S_ISDIR(entry.st_mode);
    if (S_ISLNK(entry.st_mode)) {
      sawLink = true;
      isDir = ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    r.exists = true;
    r.isDirectory = isDir;
    folderExists = isDir;
  }
  if (sawLink) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(cur, ec);
    // A mapped drive's files stay inside its host folder, every other path inside the root.
    fs::path inside = canonicalRoot_;
    if (r.windows.drive) {
      const DriveTable table = drives();
      if (const Drive* d = table.find(r.windows.drive); d && d->mapped()) {
        std::error_code canonical_ec;
        inside = fs::weakly_canonical(d->folder, canonical_ec);
        if (canonical_ec) inside = d->folder;
      }
    }
    if (ec || !isUnder(real, inside)) {
      setError(error, kErrorAccessDenied);
      return std::nullopt;
    }
  }
  r.host = std::move(cur);
  if (redirected < 0) {
    r.visible = r.windows.text();
  } else {
    WindowsPath visible = r.windows;
    visible.components[redirected] = given;
    r.visible = visible.text();
  }
  return r;
}

std::optional<ResolvedPath> FileNamespace::missingEntryOf(const ResolvedPath& folder, std::string_view name) const {
  if (!folder.exists || !folder.isDirectory || name.find('~') != std::string_view::npos) return std::nullopt;
  ResolvedPath r;
  r.windows = folder.windows;
  if (!appendComponents(r.windows, name, nullptr) || r.windows.components.size() != folder.windows.components.size() + 1)
    return std::nullopt;
  const std::string& leaf = r.windows.components.back();
  std::string host = joined(folder.host.native(), AnsiToUtf8(leaf));
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  r.host = std::move(host);
  r.parentExists = true;
  r.visible = folder.visible + (folder.visible.ends_with('\\') ? "" : "\\") + leaf;
  return r;
}

std::vector<std::string> FileNamespace::entryNamesOf(const fs::path& hostFolder) {
  std::vector<std::string> names;
  for (auto& e : listFolder(hostFolder))
    if (!e.ansi.empty()) names.push_back(std::move(e.ansi));
  return names;
}

std::optional<std::string> FileNamespace::windowsPathOf(const fs::path& hostPath) const {
  std::error_code ec;
  fs::path host = fs::absolute(hostPath, ec).lexically_normal();
  auto build = [&](std::string prefix, const fs::path& rel) -> std::string {
    std::string out = std::move(prefix);
    for (const auto& part : rel) {
      std::string s = part.string();
      if (s.empty() || s == ".") continue;
      out += "\\" + platform::text::Utf8ToAnsi(s);
    }
    return out;
  };
  const DriveTable table = drives();
  const Drive* best = nullptr;
  fs::path best_folder;
  for (const auto& d : table.drives()) {
    fs::path folder = DriveTable::hostFolder(root_, d).lexically_normal();
    if (!isUnder(host, folder)) continue;
    if (best && std::distance(folder.begin(), folder.end()) <= std::distance(best_folder.begin(), best_folder.end()))
      continue;
    best = &d;
    best_folder = std::move(folder);
  }
  if (best) {
    std::string text = build(std::string(1, best->letter) + ":", host.lexically_relative(best_folder));
    return text.size() == 2 ? text + "\\" : text;
  }
  fs::path unc = root_ / "unc";
  if (isUnder(host, unc)) {
    auto rel = host.lexically_relative(unc);
    auto it = rel.begin();
    if (std::distance(rel.begin(), rel.end()) < 2) return std::nullopt;
    std::string server = platform::text::Utf8ToAnsi((it++)->string());
    std::string share = platform::text::Utf8ToAnsi((it++)->string());
    fs::path tail;
    for (; it != rel.end(); ++it) tail /= *it;
    return build("\\\\" + server + "\\" + share, tail);
  }
  return std::nullopt;
}

fs::path FileNamespace::containingRoot(const fs::path& host) const {
  std::error_code ec;
  // A path that is already absolute and plain is its own normal form (the common case: a resolved host path).
  fs::path normal;
  const fs::path& path = isPlainAbsolute(host.native()) ? host : (normal = fs::absolute(host, ec).lexically_normal());
  // The innermost of the root and the mapped folders that hold the path. The root is kept absolute and normal.
  fs::path inside = root_;
  std::ptrdiff_t depth = isUnder(path, root_) ? std::distance(root_.begin(), root_.end()) : -1;
  std::lock_guard lock(mutex_);
  for (const auto& d : drives_.drives()) {
    if (!d.mapped()) continue;
    const fs::path folder(d.folder);
    if (!isUnder(path, folder) || std::distance(folder.begin(), folder.end()) <= depth) continue;
    inside = folder;
    depth = std::distance(folder.begin(), folder.end());
  }
  return inside;
}

std::string FileNamespace::shortNameIn(const fs::path& folder, const std::string& longNameAnsi) {
  if (isValidShortName(longNameAnsi)) return {};
  std::vector<std::string> names;
  bool present = false;
  for (const auto& e : listFolder(folder)) {
    names.push_back(e.ansi);
    present = present || e.ansi == longNameAnsi;
  }
  if (!present) names.push_back(longNameAnsi);
  auto shorts = shortNamesFor(names);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == longNameAnsi) return shorts[i];
  return {};
}

std::vector<std::string> FileNamespace::shortNamesOf(const std::vector<std::string>& longNamesAnsi) {
  return shortNamesFor(longNamesAnsi);
}

namespace {
std::mutex gCurrentMutex;
std::shared_ptr<FileNamespace> gOverride;
std::shared_ptr<FileNamespace> gFromEnvironment;
}  // namespace

std::shared_ptr<FileNamespace> currentFileNamespace() {
  std::lock_guard lock(gCurrentMutex);
  if (gOverride) return gOverride;
  static uint64_t rootGeneration = 0, profileVersion = 0;
  uint64_t g = machineRootGeneration();
  uint64_t v = currentProfileVersion();
  if (!gFromEnvironment || g != rootGeneration || v != profileVersion) {
    const auto profileView = currentProfileView();
    const Profile& profile = *profileView;
    NamespaceSettings settings;
    settings.windowsDir = profile.windowsFolder;
    settings.wow64 = runsUnderWow64(profile);
    gFromEnvironment = std::make_shared<FileNamespace>(machineRoot(), settings);
    rootGeneration = g;
    profileVersion = v;
  }
  return gFromEnvironment;
}

void setCurrentFileNamespace(std::shared_ptr<FileNamespace> ns) {
  std::lock_guard lock(gCurrentMutex);
  gOverride = std::move(ns);
}

std::optional<fs::path> resolveWindowsPath(std::string_view windowsPath) {
  auto r = currentFileNamespace()->resolve(windowsPath);
  if (!r) return std::nullopt;
  return r->host;
}

bool Wow64DisableWow64FsRedirection(void** oldValue) {
  if (!oldValue) return false;
  *oldValue = reinterpret_cast<void*>(static_cast<uintptr_t>(tRedirectionDisabled ? 1 : 0));
  tRedirectionDisabled = true;
  return true;
}

bool Wow64RevertWow64FsRedirection(void* oldValue) {
  tRedirectionDisabled = reinterpret_cast<uintptr_t>(oldValue) != 0;
  return true;
}

bool fsRedirectionDisabledOnThisThread() { return tRedirectionDisabled; }

}  // namespace platform::machine
