#include "engine/plugins/plugin_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace engine::plugins {
namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool SendFrame(int fd, char type, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  const auto n = static_cast<std::uint32_t>(payload.size());
  const char head[5] = {type, static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                        static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
  return WriteAll(fd, head, sizeof head) && WriteAll(fd, payload.data(), payload.size());
}

bool ReadFrame(int fd, char& type, std::string& payload) {
  unsigned char head[5];
  if (!ReadAll(fd, reinterpret_cast<char*>(head), sizeof head)) return false;
  const std::uint32_t n = head[1] | (head[2] << 8) | (head[3] << 16) | (std::uint32_t{head[4]} << 24);
  if (n > kMaxFrame) return false;
  type = static_cast<char>(head[0]);
  payload.assign(n, '\0');
  return ReadAll(fd, payload.data(), n);
}

}  // namespace engine::plugins
