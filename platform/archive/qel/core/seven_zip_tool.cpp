#include "platform/archive/qel/core/seven_zip_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform::archive {
namespace {

constexpr std::string_view kPasswordPrompt = "Enter password";

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

std::optional<std::string> SevenZipProgram() {
  if (const char* env = std::getenv("QEL_7ZZ"); env && *env) {
    if (IsExecutable(env)) return std::string(env);
    return std::nullopt;
  }
  for (const char* p : {"/usr/bin/7zz", "/usr/local/bin/7zz", "/usr/lib/7zip/7zz"})
    if (IsExecutable(p)) return std::string(p);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty() && dir[0] == '/') {
        const std::string candidate = std::string(dir) + "/7zz";
        if (IsExecutable(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

ToolResult RunSevenZip(const std::vector<std::string>& args, const std::string& input,
                       const std::function<bool(std::string_view)>& onOutput, const std::string& workingFolder) {
  ToolResult result;
  const auto program = SevenZipProgram();
  if (!program) return result;

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  Fd inRead{in[0]}, inWrite{in[1]};
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  Fd outRead{out[0]}, outWrite{out[1]};
  if (::pipe2(err, O_CLOEXEC) != 0) return result;
  Fd errRead{err[0]}, errWrite{err[1]};
  // The input is small (a password line): it fits the pipe, so it is written before the program starts and no
  // write can block or raise SIGPIPE.
  if (!input.empty() && ::write(inWrite.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    return result;
  inWrite.reset();

  std::vector<std::string> argvStore;
  argvStore.push_back(*program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string envStore[] = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TZ=UTC", "PATH=/usr/bin:/bin"};
  char* envp[] = {envStore[0].data(), envStore[1].data(), envStore[2].data(), envStore[3].data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no other descriptor of ours reaches 7zz
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  if (rc != 0) return result;
  result.started = true;

  pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
  std::string tail;  // the end of the output seen so far, to find the prompt across chunk borders
  char buf[16384];
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      if (i == 1) {
        if (result.errors.size() < (1u << 20)) result.errors.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      tail.append(buf, static_cast<std::size_t>(n));
      if (tail.find(kPasswordPrompt) != std::string::npos) result.askedPassword = true;
      if (tail.size() > kPasswordPrompt.size()) tail.erase(0, tail.size() - kPasswordPrompt.size());
      if (!result.stopped && onOutput && !onOutput(std::string_view(buf, static_cast<std::size_t>(n)))) {
        result.stopped = true;
        ::kill(pid, SIGKILL);  // our own child, by its id
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// ---- listing ------------------------------------------------------------------------------------------------

std::uint64_t ParseListingTime(std::string_view t) {
  // YYYY-MM-DD HH:MM:SS[.fffffff]
  auto num = [&](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > t.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return 0;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
    return 0;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1601) return 0;
  std::uint64_t fraction = 0;  // in 100 ns
  if (t.size() > 19) {
    if (t[19] != '.') return 0;
    std::size_t digits = 0;
    for (std::size_t i = 20; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return 0;
      if (digits < 7) fraction = fraction * 10 + static_cast<unsigned>(t[i] - '0'), ++digits;
    }
    while (digits++ < 7) fraction *= 10;
  }
  // Days from 1601-01-01 (civil calendar).
  auto daysFromCivil = [](long long yy, unsigned mm, unsigned dd) {
    yy -= mm <= 2;
    const long long era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(yy - era * 400);
    const unsigned doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;  // days since 1970-01-01
  };
  const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + 134774;
  const std::uint64_t seconds = static_cast<std::uint64_t>(days) * 86400 + static_cast<std::uint64_t>(h) * 3600 +
                                static_cast<std::uint64_t>(mi) * 60 + static_cast<std::uint64_t>(s);
  return seconds * 10000000ull + fraction;
}

std::uint32_t ParseListingAttributes(std::string_view text) {
  // 7-Zip's letters for the Windows attribute bits 0..15.
  static constexpr std::string_view kLetters = "RHS8DAdNTsLCOIEV";
  std::uint32_t attributes = 0;
  const std::size_t space = text.find(' ');
  const std::string_view win = text.substr(0, space);
  for (char c : win) {
    const std::size_t bit = kLetters.find(c);
    if (bit != std::string_view::npos) attributes |= 1u << bit;
  }
  if (space == std::string_view::npos) return attributes;
  const std::string_view mode = text.substr(space + 1);
  if (mode.size() != 10) return attributes;
  std::uint32_t m = 0;
  switch (mode[0]) {
    case 'd': m = S_IFDIR; break;
    case 'l': m = S_IFLNK; break;
    case '-': m = S_IFREG; break;
    case 'c': m = S_IFCHR; break;
    case 'b': m = S_IFBLK; break;
    case 'p': m = S_IFIFO; break;
    case 's': m = S_IFSOCK; break;
    default: return attributes;
  }
  static constexpr std::uint32_t kBits[9] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
  for (int i = 0; i < 9; ++i) {
    const char c = mode[1 + i];
    if (c != '-' && c != 'S' && c != 'T') m |= kBits[i];
    if (i == 2 && (c == 's' || c == 'S')) m |= S_ISUID;
    if (i == 5 && (c == 's' || c == 'S')) m |= S_ISGID;
    if (i == 8 && (c == 't' || c == 'T')) m |= S_ISVTX;
  }
  return attributes | 0x8000u | (m << 16);
}

std::optional<std::vector<ListedEntry>> ParseTechnicalListing(std::string_view text) {
  std::vector<ListedEntry> entries;
  std::map<std::string, std::string, std::less<>> block;
  auto flush = [&]() -> bool {
    if (block.empty()) return true;
    auto path = block.find("Path");
    if (path == block.end() || path->second.empty()) return false;
    if (!block.count("Size") || !block.count("Attributes")) return false;
    ListedEntry e;
    e.name = path->second;
    auto number = [&](const char* key) -> std::int64_t {
      auto it = block.find(key);
      if (it == block.end() || it->second.empty()) return 0;
      return std::strtoll(it->second.c_str(), nullptr, 10);
    };
    e.size = number("Size");
    e.packedSize = number("Packed Size");
    if (auto it = block.find("Modified"); it != block.end()) e.fileTime = ParseListingTime(it->second);
    if (auto it = block.find("Attributes"); it != block.end()) e.attributes = ParseListingAttributes(it->second);
    if (auto it = block.find("Folder"); it != block.end()) e.folder = it->second == "+";
    e.folder = e.folder || (e.attributes & 0x10u) != 0;
    if (auto it = block.find("Encrypted"); it != block.end()) e.encrypted = it->second == "+";
    e.link = (e.attributes & 0x8000u) && ((e.attributes >> 16) & S_IFMT) == S_IFLNK;
    entries.push_back(std::move(e));
    block.clear();
    return true;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      if (!flush()) return std::nullopt;
      continue;
    }
    const std::size_t eq = line.find(" = ");
    std::string key, value;
    if (eq == std::string_view::npos) {
      // "Key =" with an empty value.
      if (line.size() < 2 || line.substr(line.size() - 2) != " =") return std::nullopt;
      key = std::string(line.substr(0, line.size() - 2));
    } else {
      key = std::string(line.substr(0, eq));
      value = std::string(line.substr(eq + 3));
    }
    if (key.empty() || !block.emplace(std::move(key), std::move(value)).second) return std::nullopt;
  }
  if (!flush()) return std::nullopt;
  return entries;
}

}  // namespace platform::archive
