#include "actions/services/game_explorer.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>

#include "actions/services/support_files.h"

namespace actions {
namespace {

struct GameUX {
  std::mutex mutex;
  std::string image;
  std::string path;  // host path, set once per run
};

GameUX& state() {
  static GameUX s;
  return s;
}

// Loads the written library by its full path, calls one export, unloads it.
template <class Fn, class Call>
int32_t callExport(const char* name, Call&& call) {
  const std::string path = GameUXHelperPath();
  if (path.empty()) return kGameUxUnavailable;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return kGameUxUnavailable;
  int32_t result = kGameUxUnavailable;
  if (void* symbol = ::dlsym(library, name)) result = call(reinterpret_cast<Fn>(symbol));
  ::dlclose(library);
  return result;
}

// The `TGameUX` worker: one call on a thread of its own, awaited without serving messages or a watchdog.
template <class Call>
int32_t onWorker(Call&& call) {
  int32_t result = kGameUxUnavailable;
  std::thread worker([&] { result = call(); });
  worker.join();
  return result;
}

}  // namespace

void SetGameUXImage(std::string_view image) {
  std::lock_guard lock(state().mutex);
  state().image = std::string(image);
}

bool ExtractGameUXHelper(std::string_view folder) {
  std::lock_guard lock(state().mutex);
  GameUX& s = state();
  if (!s.path.empty()) return false;
  std::string support(folder);
  if (support.empty() || support.back() != '\\') support += '\\';
  s.path = support + "gameux.dll";  // remembered even when the write fails
  try {
    if (s.image.empty()) return false;
    s.path = WriteSupportFile(support, "gameux.dll", s.image).string();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string GameUXHelperPath() {
  std::lock_guard lock(state().mutex);
  return state().path;
}

void ResetGameUXHelper() {
  std::lock_guard lock(state().mutex);
  state().path.clear();
}

int32_t CallGameExplorerInstall(const std::string& gdfBinaryPath, const std::string& installFolder, int32_t scope) {
  return callExport<int32_t (*)(const char*, const char*, int32_t)>(
      "GameExplorerInstallA", [&](auto fn) { return fn(gdfBinaryPath.c_str(), installFolder.c_str(), scope); });
}

int32_t CallGameExplorerUninstall(const std::string& gdfBinaryPath) {
  return callExport<int32_t (*)(const char*)>("GameExplorerUninstallA",
                                              [&](auto fn) { return fn(gdfBinaryPath.c_str()); });
}

int32_t GameExplorerInstall(const std::string& gdfBinaryPath, const std::string& installFolder, int32_t scope) {
  return onWorker([&] { return CallGameExplorerInstall(gdfBinaryPath, installFolder, scope); });
}

int32_t GameExplorerUninstall(const std::string& gdfBinaryPath) {
  return onWorker([&] { return CallGameExplorerUninstall(gdfBinaryPath); });
}

}  // namespace actions
