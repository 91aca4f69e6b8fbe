#include "engine/plugins/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plugins/plugin_channel.h"
#include "engine/plugins/qel_plugin.h"

namespace engine::plugins {
namespace {

int g_fd = -1;

// The library's progress callback: one round trip to the engine; 0 (stop) when the engine is gone.
int32_t Callback(int32_t position, const char* text) {
  std::string payload(4, '\0');
  const auto p = static_cast<std::uint32_t>(position);
  for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>((p >> (8 * i)) & 0xff);
  if (text) payload += text;
  if (!SendFrame(g_fd, 'C', payload)) return 0;
  char type = 0;
  std::string answer;
  if (!ReadFrame(g_fd, type, answer) || type != 'A' || answer.empty()) return 0;
  return answer[0] == 1 ? 1 : 0;
}

}  // namespace

int RunPluginHost(int fd) {
  g_fd = fd;
  std::string library, owner, variables, parameter;
  for (;;) {
    char type = 0;
    std::string payload;
    if (!ReadFrame(g_fd, type, payload)) return 3;
    if (type == 'L') library = payload;
    else if (type == 'W') owner = payload;
    else if (type == 'V') variables = payload;
    else if (type == 'P') parameter = payload;
    else if (type == 'G') break;
  }
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* run = handle ? reinterpret_cast<QelRunTimeExecute>(::dlsym(handle, "RunTimeExecute")) : nullptr;
  if (run == nullptr) {
    const char* error = ::dlerror();
    SendFrame(g_fd, 'E', error ? error : "RunTimeExecute not found");
    SendFrame(g_fd, 'N', "-1");
    return 0;
  }
  const auto owner_window = static_cast<int32_t>(std::strtol(owner.c_str(), nullptr, 10));
  int32_t cell = 0;
  const int32_t length = run(owner_window, variables.c_str(), parameter.c_str(), Callback, &cell, nullptr);
  SendFrame(g_fd, 'N', std::to_string(length));
  if (length < 0 || length > QEL_PLUGIN_MAX_RESULT) return 0;
  // One character more than asked, zeroed: a result without its terminating zero still ends in the buffer.
  std::vector<char> buffer(static_cast<std::size_t>(length) + 2, '\0');
  run(owner_window, variables.c_str(), parameter.c_str(), Callback, &cell, buffer.data());
  SendFrame(g_fd, 'R', std::string(buffer.data(), ::strnlen(buffer.data(), static_cast<std::size_t>(length))));
  return 0;
}

}  // namespace engine::plugins
