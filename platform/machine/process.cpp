#include "platform/machine/process.h"

#include "platform/machine/file_share.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/text/ansi_codepage.h"

extern char** environ;

namespace platform::machine {
namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

uint32_t spawnErrorToWin32(int e) {
  switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case ENOEXEC: return kErrorBadExeFormat;
    case ENOTDIR: return kErrorDirectory;
    default: return static_cast<uint32_t>(kErrorAccessDenied);
  }
}

// Windows' exit code for a program that a signal ended.
uint32_t signalExitCode(int sig) {
  switch (sig) {
    case SIGSEGV: case SIGBUS: return 0xC0000005;  // access violation
    case SIGILL: return 0xC000001D;                // illegal instruction
    case SIGFPE: return 0xC0000094;                // integer divide by zero
    case SIGABRT: return 3;                        // abort()
    case SIGINT: return 0xC000013A;                // control-C exit
    default: return 1;
  }
}

bool hasExtension(std::string_view name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::optional<fs::path> existingFile(const std::string& windowsPath) {
  auto r = currentFileNamespace()->resolve(windowsPath);
  if (r && r->exists && !r->isDirectory) return r->host;
  return std::nullopt;
}

std::string withBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

}  // namespace

std::vector<std::string> CommandLineToArgv(std::string_view line) {
  std::vector<std::string> argv;
  size_t i = 0, n = line.size();
  if (n == 0) return argv;
  // The program name.
  std::string program;
  if (line[0] == '"') {
    size_t close = line.find('"', 1);
    program = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    i = close == std::string_view::npos ? n : close + 1;
  } else {
    while (i < n && !isBlank(line[i])) program += line[i++];
  }
  argv.push_back(program);
  while (i < n && isBlank(line[i])) ++i;
  // The arguments.
  std::string cur;
  bool started = false;
  int quotes = 0;  // 1 inside a quoted part
  size_t backslashes = 0;
  while (i < n) {
    char c = line[i];
    if (isBlank(c) && quotes == 0) {
      if (started) argv.push_back(cur);
      cur.clear();
      started = false;
      backslashes = 0;
      while (i < n && isBlank(line[i])) ++i;
      continue;
    }
    started = true;
    if (c == '\\') {
      cur += c;
      ++backslashes;
      ++i;
      continue;
    }
    if (c != '"') {
      cur += c;
      backslashes = 0;
      ++i;
      continue;
    }
    if (backslashes % 2 == 0) {
      cur.resize(cur.size() - backslashes / 2);
      ++quotes;
    } else {
      cur.resize(cur.size() - backslashes / 2 - 1);
      cur += '"';
    }
    backslashes = 0;
    ++i;
    while (i < n && line[i] == '"') {
      if (++quotes == 3) {
        cur += '"';
        quotes = 0;
      }
      ++i;
    }
    if (quotes == 2) quotes = 0;
  }
  if (started) argv.push_back(cur);
  return argv;
}

std::string quoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string joinCommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t k = 0; k < argv.size(); ++k) {
    if (k) out += ' ';
    bool plain = !argv[k].empty() && argv[k].find_first_of(" \t") == std::string::npos;
    out += k == 0 ? (plain ? argv[k] : "\"" + argv[k] + "\"") : quoteArgument(argv[k]);
  }
  return out;
}

std::optional<fs::path> Process::findProgram(std::string_view program) {
  std::string name(program);
  if (name.empty()) {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  std::vector<std::string> candidates;
  // As CreateProcess does, a name without an extension means the ".exe" file; the bare name comes second.
  auto add = [&](const std::string& path) {
    if (!hasExtension(path)) candidates.push_back(path + ".exe");
    candidates.push_back(path);
  };
  if (name.find_first_of("\\/:") != std::string::npos) {
    add(name);
  } else {
    auto ns = currentFileNamespace();
    std::string windir = ns->settings().windowsDir;
    add(withBackslash(ns->currentDirectory()) + name);
    add(withBackslash(windir) + "System32\\" + name);
    add(withBackslash(windir) + name);
  }
  for (const auto& c : candidates)
    if (auto host = existingFile(c)) return host;
  uint32_t error = 0;
  auto r = currentFileNamespace()->resolve(candidates.front(), &error);
  SetLastError(!r ? error : r->parentExists ? kErrorFileNotFound : kErrorPathNotFound);
  return std::nullopt;
}

std::unique_ptr<Process> Process::start(std::string_view program, const std::vector<std::string>& arguments,
                                        const LaunchOptions& options) {
  auto host = findProgram(program);
  if (!host) return nullptr;
  if (::access(host->c_str(), X_OK) != 0) {  // known before the spawn, whatever the spawn reports
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    ~Cleanup() { posix_spawn_file_actions_destroy(a); }
  } cleanup{&actions};
  std::string cwd;
  {
    std::string folder = options.workingDirectory.empty() ? currentFileNamespace()->currentDirectory()
                                                          : options.workingDirectory;
    uint32_t error = 0;
    auto r = currentFileNamespace()->resolve(folder, &error);
    if (!r || !r->exists || !r->isDirectory) {
      SetLastError(!r ? error : r->exists ? kErrorDirectory : kErrorPathNotFound);
      return nullptr;
    }
    cwd = r->host.string();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  struct AttributesCleanup {
    posix_spawnattr_t* a;
    ~AttributesCleanup() { posix_spawnattr_destroy(a); }
  } attributesCleanup{&attributes};
  if (options.detachedLog) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.detachedLog->c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  } else {
    if (options.stdoutFile)
      posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.stderrFile)
      posix_spawn_file_actions_addopen(&actions, 2, options.stderrFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }

  std::vector<std::string> args{host->string()};
  for (const auto& a : arguments) args.push_back(platform::text::AnsiToUtf8(a));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child's end of its exit-code channel, named in the environment (any inherited or given value replaced).
  exit_channel::ParentEnd channel;
  if (channel.open() && posix_spawn_file_actions_adddup2(&actions, channel.childFd(), channel.childFd()) != 0)
    channel.close();
  const std::string channelPrefix = std::string(exit_channel::kVariable) + "=";
  const std::string tokenPrefix = std::string(kProcessTokenVariable) + "=";
  const std::string showPrefix = std::string(kShowWindowVariable) + "=";
  const std::string linePrefix = std::string(kCommandLineVariable) + "=";
  // What the parent hands over itself is never taken from a given or inherited environment.
  auto handedOver = [&](std::string_view e) {
    return e.starts_with(channelPrefix) || e.starts_with(tokenPrefix) || e.starts_with(showPrefix) ||
           e.starts_with(linePrefix);
  };
  std::vector<std::string> env;
  if (options.environment) {
    bool hasRoot = false;
    std::string rootPrefix = std::string(kMachineRootVariable) + "=";
    for (const auto& e : *options.environment) {
      if (handedOver(e)) continue;
      env.push_back(platform::text::AnsiToUtf8(e));
      if (!e.starts_with(rootPrefix)) continue;
      hasRoot = true;
      // A relative root is this process's folder's, not the child's.
      const std::filesystem::path given(env.back().substr(rootPrefix.size()));
      if (!given.empty() && given.is_relative()) env.back() = rootPrefix + std::filesystem::absolute(given).string();
    }
    // The child works on the same machine as its parent unless told otherwise.
    if (!hasRoot) env.push_back(rootPrefix + machineRoot().string());
  } else {
    machineRoot();  // a relative QEL_MACHINE_ROOT is made absolute for the children
    for (char** e = environ; *e; ++e)
      if (!handedOver(*e)) env.emplace_back(*e);
  }
  if (channel.childFd() >= 0) env.push_back(channelPrefix + std::to_string(channel.childFd()));
  // A child runs with its parent's token unless it is given another one.
  if (options.token) env.push_back(tokenPrefix + formatProcessToken(*options.token));
  else if (inheritedProcessToken()) env.push_back(tokenPrefix + formatProcessToken(*inheritedProcessToken()));
  if (options.showWindow) env.push_back(showPrefix + std::to_string(*options.showWindow));
  {
    std::vector<std::string> items{std::string(program)};
    items.insert(items.end(), arguments.begin(), arguments.end());
    env.push_back(linePrefix + platform::text::AnsiToUtf8(options.commandLine ? *options.commandLine
                                                                                : joinCommandLine(items)));
  }
  for (const std::string& added : options.addEnvironment) {
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(added);
  }
  for (int fd : options.inheritDescriptors) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  // The program's image is held for as long as it runs (by the child's copy of this descriptor), so replacing
  // or deleting it takes the in-use road, as on Windows.
  const int image = HoldImageDescriptor(*host);
  struct ImageCleanup {
    int fd;
    ~ImageCleanup() {
      if (fd >= 0) ::close(fd);
    }
  } imageCleanup{image};
  if (image >= 0) posix_spawn_file_actions_adddup2(&actions, image, image);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, host->c_str(), &actions, &attributes, argv.data(), envp.data());
  channel.closeChildEnd();
  if (rc != 0) {
    SetLastError(spawnErrorToWin32(rc));
    return nullptr;
  }
  SetLastError(0);
  return std::unique_ptr<Process>(new Process(pid, std::move(channel)));
}

std::unique_ptr<Process> Process::startCommandLine(std::string_view commandLine, const LaunchOptions& options) {
  auto argv = CommandLineToArgv(commandLine);
  if (argv.empty()) {
    SetLastError(kErrorPathNotFound);
    return nullptr;
  }
  std::string program = argv.front();
  argv.erase(argv.begin());
  LaunchOptions withLine = options;
  withLine.commandLine = std::string(commandLine);
  return start(program, argv, withLine);
}

Process::Process(pid_t pid, exit_channel::ParentEnd channel) : pid_(pid), channel_(std::move(channel)) {
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

Process::~Process() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (!done_) {
    pid_t pid = pid_;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  }
}

bool Process::reap(bool block) {
  if (done_) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  done_ = true;
  // The code the program recorded counts when its exit status is the one that code stands for: a program that
  // recorded and then ended otherwise (an atexit handler calling _exit, a crash) reports how it really ended.
  auto recorded = channel_.take(pid_);
  if (killedWith_) {
    exitCode_ = *killedWith_;
  } else if (WIFEXITED(status)) {
    int exitStatus = WEXITSTATUS(status);
    exitCode_ = recorded && exit_channel::hostStatus(*recorded) == exitStatus ? *recorded
                                                                              : static_cast<uint32_t>(exitStatus);
  } else if (WIFSIGNALED(status)) {
    exitCode_ = signalExitCode(WTERMSIG(status));
  }
  return true;
}

uint32_t Process::wait(uint32_t timeoutMs) {
  if (reap(false)) return kWaitObject0;
  if (timeoutMs == kInfinite) {
    reap(true);
    return kWaitObject0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return reap(false) ? kWaitObject0 : kWaitTimeout;
    if (pidfd_ >= 0) {
      struct pollfd p = {pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
    if (reap(false)) return kWaitObject0;
  }
}

uint32_t Process::exitCode() {
  reap(false);
  return exitCode_;
}

bool Process::terminate(uint32_t code) {
  if (reap(false)) return false;
  killedWith_ = code;
  if (::kill(pid_, SIGKILL) != 0) {
    killedWith_.reset();
    return false;
  }
  reap(true);
  return true;
}

namespace {

// The state letter and the start time of a host process; {0, 0} when no process has that id.
std::pair<char, uint64_t> hostProcessStat(int pid) {
  if (pid <= 0) return {0, 0};
  // Read with read(2): a process that ends meanwhile makes the read fail (ESRCH), which a stream would throw.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {0, 0};
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {0, 0};
  const std::string text(buffer, static_cast<size_t>(n));
  // pid (name) state ppid ...: the name may hold blanks and parentheses, so the fields start after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return {0, 0};
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  char state = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 3) state = field.empty() ? 0 : field[0];
    if (number == 22) return {state, std::strtoull(field.c_str(), nullptr, 10)};
  }
  return {0, 0};
}

}  // namespace

uint64_t hostProcessStartTime(int pid) { return hostProcessStat(pid).second; }

bool hostProcessLives(int pid, uint64_t startTime) {
  auto [state, start] = hostProcessStat(pid);
  return start != 0 && start == startTime && state != 'Z' && state != 'X';
}

}  // namespace platform::machine
