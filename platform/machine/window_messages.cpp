#include "platform/machine/window_messages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/machine/machine_root.h"

namespace platform::machine {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeader = 12;  // message (4 bytes), wParam (8 bytes), host byte order; then the text
constexpr size_t kLargest = 64 * 1024;

fs::path listenerFolder() {
  const fs::path root = machineRoot();
  return root.empty() ? fs::path() : root / "windows";
}

// The abstract socket address a listener's file names.
sockaddr_un addressOf(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string abstractName = "qel-window-" + name;
  const size_t size = std::min(abstractName.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, abstractName.data(), size);  // sun_path[0] == 0: the abstract namespace
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

}  // namespace

size_t BroadcastWindowMessage(const WindowMessage& message) {
  const fs::path folder = listenerFolder();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
  std::string datagram(kHeader, '\0');
  std::memcpy(datagram.data(), &message.message, 4);
  std::memcpy(datagram.data() + 4, &message.wParam, 8);
  datagram += message.text.substr(0, kLargest - kHeader);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  size_t reached = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    socklen_t length = 0;
    const sockaddr_un address = addressOf(name, length);
    ssize_t sent;
    do {
      sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address), length);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) {
      ++reached;
    } else if (errno == ECONNREFUSED || errno == ENOENT) {
      fs::remove(entry.path(), ec);  // its window is gone
    }
    // A full queue (EAGAIN) loses this message for that window, as a window that does not pump its queue would.
  }
  ::close(fd);
  return reached;
}

TopLevelWindowListener::TopLevelWindowListener() {
  const fs::path folder = listenerFolder();
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string name = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                           std::to_string(random());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  socklen_t length = 0;
  const sockaddr_un address = addressOf(name, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return;
  }
  const fs::path file = folder / name;
  std::ofstream(file).flush();
  if (!fs::exists(file, ec)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  file_ = file.string();
}

TopLevelWindowListener::~TopLevelWindowListener() {
  if (fd_ < 0) return;
  std::error_code ec;
  fs::remove(file_, ec);
  ::close(fd_);
}

std::optional<WindowMessage> TopLevelWindowListener::receive(uint32_t timeoutMs) {
  if (fd_ < 0) return std::nullopt;
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  std::string buffer(kLargest, '\0');
  const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n < static_cast<ssize_t>(kHeader)) return std::nullopt;
  WindowMessage message;
  std::memcpy(&message.message, buffer.data(), 4);
  std::memcpy(&message.wParam, buffer.data() + 4, 8);
  message.text = buffer.substr(kHeader, static_cast<size_t>(n) - kHeader);
  return message;
}

}  // namespace platform::machine
