#include "platform/machine/service_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"
#include "platform/machine/services.h"

namespace platform::machine::services {

namespace control_socket {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The folder of the sockets, opened so that the socket's address stays short however deep the root lies
// (an AF_UNIX address holds at most 107 bytes): "/proc/self/fd/<folder>/<name>.ctl".
struct Address {
  int folderFd = -1;
  sockaddr_un address{};
  bool ok = false;
  explicit Address(std::string_view serviceName) {
    const std::filesystem::path folder = pathOf(serviceName).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    const std::string path =
        "/proc/self/fd/" + std::to_string(folderFd) + "/" + pathOf(serviceName).filename().string();
    if (path.size() >= sizeof(address.sun_path)) {
      errno = ENAMETOOLONG;
      return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ok = true;
  }
  ~Address() {
    if (folderFd >= 0) ::close(folderFd);
  }
};

}  // namespace

int writeRuntimeFile(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path root = machineRoot();
  ReplaceOptions options;
  options.mode = 0600;
  options.root = &root;
  return replaceFileContents(path, text, options);
}

std::filesystem::path stopReportPathOf(std::string_view serviceName) {
  return machineRoot() / "services" / (upper(serviceName) + ".stopped");
}

std::filesystem::path takenPathOf(std::string_view serviceName) {
  return machineRoot() / "services" / (upper(serviceName) + ".taken");
}

std::filesystem::path pathOf(std::string_view serviceName) {
  return machineRoot() / "services" / (upper(serviceName) + ".ctl");
}

int listen(std::string_view serviceName) {
  Address a(serviceName);
  if (!a.ok) return -1;
  ::unlinkat(a.folderFd, pathOf(serviceName).filename().c_str(), 0);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const mode_t old = ::umask(0077);  // the socket file is made 0600 by bind
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a.address), sizeof(a.address));
  ::umask(old);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

std::optional<std::string> ask(std::string_view serviceName, std::string_view request, int timeoutMs) {
  Address a(serviceName);
  if (!a.ok) return std::nullopt;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a.address), sizeof(a.address)) != 0) return std::nullopt;
  std::string line = std::string(request) + "\n";
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return std::nullopt;
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[128];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return std::nullopt;
    reply.append(buffer, static_cast<size_t>(n));
    if (auto end = reply.find('\n'); end != std::string::npos) return reply.substr(0, end);
  }
}

}  // namespace control_socket

std::unique_ptr<ServiceControl> ServiceControl::fromEnvironment() {
  const char* fdText = std::getenv(kControlFdVariable);
  const char* name = std::getenv(kServiceNameVariable);
  if (!fdText || !name) return nullptr;
  const int fd = std::atoi(fdText);
  std::string serviceName = name;
  ::unsetenv(kControlFdVariable);
  ::unsetenv(kServiceNameVariable);
  int type = 0;
  socklen_t length = sizeof type;
  if (fd < 3 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return nullptr;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  auto control = std::unique_ptr<ServiceControl>(new ServiceControl(fd, serviceName));
  // Written once the socket is served, so a manager that sees it gets an answer.
  control_socket::writeRuntimeFile(control_socket::takenPathOf(serviceName), std::to_string(::getpid()) + "\n");
  return control;
}

ServiceControl::ServiceControl(int listenFd, std::string name)
    : listenFd_(listenFd), name_(std::move(name)), state_(kServiceStartPending), accepted_(kAcceptStop) {
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

ServiceControl::~ServiceControl() {
  if (wakeFds_[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  // The listening socket stays open until the process ends, so that a request made meanwhile waits for the end
  // (and then fails) instead of finding no program that answers while the process still lives.
  for (int fd : wakeFds_)
    if (fd >= 0) ::close(fd);
}

void ServiceControl::setState(uint32_t state, uint32_t exitCode) {
  std::lock_guard lock(mutex_);
  state_ = state;
  exitCode_ = exitCode;
  if (state == kServiceStopped) {
    // The report outlives the process: the failure watch reads it once the process has gone.
    control_socket::writeRuntimeFile(control_socket::stopReportPathOf(name_), "stopped " + std::to_string(exitCode) + "\n");
  }
}

void ServiceControl::setControlsAccepted(uint32_t accepted) {
  std::lock_guard lock(mutex_);
  accepted_ = accepted;
}

uint32_t ServiceControl::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

uint32_t ServiceControl::waitForControl(int timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return !controls_.empty(); };
  if (timeoutMs < 0)
    changed_.wait(lock, ready);
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return 0;
  const uint32_t control = controls_.front();
  controls_.pop_front();
  return control;
}

std::string ServiceControl::answer(std::string_view request) {
  std::lock_guard lock(mutex_);
  if (request.starts_with("CONTROL ")) {
    const uint32_t control = static_cast<uint32_t>(std::atoi(std::string(request.substr(8)).c_str()));
    const bool pending = state_ == kServiceStartPending || state_ == kServiceStopPending ||
                         state_ == kServicePausePending || state_ == kServiceContinuePending;
    if (control != kControlInterrogate) {
      if (control != kControlStop && control != kControlPause && control != kControlContinue)
        return "ERROR " + std::to_string(kErrorInvalidServiceControl);
      if (pending || state_ == kServiceStopped) return "ERROR " + std::to_string(kErrorServiceCannotAcceptControl);
      const uint32_t needed = control == kControlStop ? kAcceptStop : kAcceptPauseContinue;
      if (!(accepted_ & needed)) return "ERROR " + std::to_string(kErrorInvalidServiceControl);
      if (control == kControlStop) state_ = kServiceStopPending;
      if (control == kControlPause && state_ == kServiceRunning) state_ = kServicePausePending;
      if (control == kControlContinue && state_ == kServicePaused) state_ = kServiceContinuePending;
      controls_.push_back(control);
      changed_.notify_all();
    }
  } else if (request != "QUERY") {
    return "ERROR " + std::to_string(kErrorInvalidServiceControl);
  }
  return std::to_string(state_) + " " + std::to_string(accepted_) + " " + std::to_string(exitCode_);
}

void ServiceControl::serve() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(p, wakeFds_[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // One request line, read with a short limit so that a silent client cannot hold the service.
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (request.find('\n') == std::string::npos && request.size() < 256) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd c{client, POLLIN, 0};
      if (left <= 0 || ::poll(&c, 1, static_cast<int>(left)) <= 0) break;
      char buffer[128];
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    if (auto end = request.find('\n'); end != std::string::npos) {
      const std::string reply = answer(std::string_view(request).substr(0, end)) + "\n";
      [[maybe_unused]] ssize_t n = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    ::close(client);
  }
}

}  // namespace platform::machine::services
