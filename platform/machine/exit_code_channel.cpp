#include "platform/machine/exit_code_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "platform/machine/process.h"

namespace platform::machine {
namespace exit_channel {

namespace {

// One record: the sender's pid and the exit code, host byte order.
struct Record {
  uint32_t pid;
  uint32_t code;
};
static_assert(sizeof(Record) == 8);

// This process's end of the channel its parent gave it; -1 when it has none. Set before main runs.
int ownChannel = -1;

// The signal that RequestProcessExit queues, its value the exit code.
int remoteExitSignal() { return SIGRTMIN + 5; }

// Sends the code over the channel, as ExitProcess does; only calls that are safe in a signal handler.
void sendOwnCode(uint32_t code) {
  if (ownChannel < 0) return;
  Record r{static_cast<uint32_t>(::getpid()), code};
  // Never blocks and never raises SIGPIPE: a parent that is gone or stopped listening just misses the code.
  while (::send(ownChannel, &r, sizeof r, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void onRemoteExit(int, siginfo_t* info, void*) {
  if (info->si_code != SI_QUEUE) return;  // only RequestProcessExit's requests carry a code
  const uint32_t code = static_cast<uint32_t>(info->si_value.sival_int);
  sendOwnCode(code);
  ::_exit(hostStatus(code));
}

__attribute__((constructor)) void takeRemoteExitRequests() {
  struct sigaction action {};
  action.sa_sigaction = onRemoteExit;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(remoteExitSignal(), &action, nullptr);
}

// Runs when the library is loaded, before main: takes the channel out of the environment so that nothing this
// process starts sees the variable, and makes the descriptor close-on-exec so that no program it starts holds it.
// A value that names no socket of this process (a variable left over from elsewhere) is dropped.
__attribute__((constructor)) void takeChannelFromEnvironment() {
  const std::string name(kVariable);
  const char* value = std::getenv(name.c_str());
  if (!value) return;
  std::string_view text(value);
  int fd = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  ::unsetenv(name.c_str());
  if (ec != std::errc() || end != text.data() + text.size() || fd < 3) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return;
  ownChannel = fd;
}

}  // namespace

int hostStatus(uint32_t code) {
  int low = static_cast<int>(code & 0xFF);
  return low == 0 && code != 0 ? 255 : low;
}

ParentEnd::~ParentEnd() { close(); }

ParentEnd::ParentEnd(ParentEnd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), childFd_(std::exchange(other.childFd_, -1)) {}

ParentEnd& ParentEnd::operator=(ParentEnd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    childFd_ = std::exchange(other.childFd_, -1);
  }
  return *this;
}

bool ParentEnd::open() {
  close();
  int fds[2];
  // Both ends close-on-exec: a program another thread starts meanwhile must not inherit them.
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  fd_ = fds[0];
  childFd_ = fds[1];
  if (childFd_ < 3) {  // keep clear of the standard descriptors the spawn may redirect
    int moved = ::fcntl(childFd_, F_DUPFD_CLOEXEC, 3);
    ::close(childFd_);
    childFd_ = moved;
    if (childFd_ < 0) {
      close();
      return false;
    }
  }
  return true;
}

void ParentEnd::closeChildEnd() {
  if (childFd_ >= 0) ::close(childFd_);
  childFd_ = -1;
}

std::optional<uint32_t> ParentEnd::take(pid_t pid) {
  std::optional<uint32_t> code;
  if (fd_ < 0) return code;
  // Records from other processes (a child's forked copies share its end) are skipped.
  for (;;) {
    Record r;
    ssize_t n = ::recv(fd_, &r, sizeof r, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == sizeof r && r.pid == static_cast<uint32_t>(pid)) code = r.code;
  }
  close();
  return code;
}

void ParentEnd::close() {
  closeChildEnd();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace exit_channel

void ExitProcess(uint32_t code) {
  exit_channel::sendOwnCode(code);
  std::exit(exit_channel::hostStatus(code));
}

bool RequestProcessExit(int pid, uint32_t code) {
  if (pid <= 0) return false;
  // Whether the process catches the signal: the mask of caught signals in its status.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  uint64_t caught = 0;
  bool found = false;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      const std::string_view hex = std::string_view(line).substr(line.find_first_not_of(" \t", 7));
      found = std::from_chars(hex.data(), hex.data() + hex.size(), caught, 16).ec == std::errc();
      break;
    }
  const int signal = exit_channel::remoteExitSignal();
  if (!found || !(caught & (uint64_t{1} << (signal - 1)))) return false;
  sigval value{};
  value.sival_int = static_cast<int>(code);
  return ::sigqueue(pid, signal, value) == 0;
}

}  // namespace platform::machine
