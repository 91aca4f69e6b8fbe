#include "platform/ui/x_display.h"

#include <cstdlib>
#include <memory>

namespace platform::ui::x11 {

namespace {
std::unique_ptr<Display> current;
}

std::mutex& displayMutex() {
  static std::mutex mutex;
  return mutex;
}

Display* connectedDisplay() {
  const char* value = std::getenv("DISPLAY");
  const std::string name = value ? value : "";
  if (!current || current->name != name || !*current) current = std::make_unique<Display>(name);
  return *current ? current.get() : nullptr;
}

}  // namespace platform::ui::x11
