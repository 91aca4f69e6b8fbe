#include "platform/ui/window_handles.h"

#include <mutex>
#include <set>

namespace platform::ui {

namespace {
std::mutex mutex;
std::set<std::intptr_t> windows;
std::intptr_t next = 0x10000;  // clear of small numbers that other code uses as results and ids
}  // namespace

std::intptr_t CreateWindowHandle() {
  std::lock_guard lock(mutex);
  windows.insert(next);
  return next++;
}

void DestroyWindowHandle(std::intptr_t handle) {
  std::lock_guard lock(mutex);
  windows.erase(handle);
}

bool IsWindow(std::intptr_t handle) {
  std::lock_guard lock(mutex);
  return windows.count(handle) != 0;
}

}  // namespace platform::ui
