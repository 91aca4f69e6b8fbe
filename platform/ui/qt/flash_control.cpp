#include "platform/ui/qt/flash_control.h"

#include <dlfcn.h>

namespace platform::ui::qt {

namespace {

using Create = FlashControl* (*)(QWidget*, std::string*);

// The player library beside this one; loaded once, kept for the life of the process (its web engine cannot
// be unloaded).
Create PlayerEntry(std::string* why) {
  static std::string failure;
  static const Create entry = []() -> Create {
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&CreateFlashControl), &self) || !self.dli_fname) {
      failure = "the Qt user-interface library's folder is unknown";
      return nullptr;
    }
    const auto library = std::filesystem::path(self.dli_fname).parent_path() / "libqel_flash_player.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      failure = "no Flash player library: " + std::string(error ? error : library.string());
      return nullptr;
    }
    auto create = reinterpret_cast<Create>(::dlsym(handle, "QelCreateFlashControl"));
    if (!create) failure = library.string() + " has no QelCreateFlashControl";
    return create;
  }();
  if (!entry && why) *why = failure;
  return entry;
}

}  // namespace

std::unique_ptr<FlashControl> CreateFlashControl(QWidget* parent, std::string* why) {
  const Create create = PlayerEntry(why);
  if (!create) return nullptr;
  return std::unique_ptr<FlashControl>(create(parent, why));
}

}  // namespace platform::ui::qt
