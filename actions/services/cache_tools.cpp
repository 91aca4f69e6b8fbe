#include "actions/services/cache_tools.h"

#include <mutex>
#include <stdexcept>

#include "actions/services/support_files.h"
#include "platform/machine/file_version.h"

namespace actions {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::string& image() {
  static std::string i;
  return i;
}

std::string config(const char* runtime) {
  return std::string("<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <startup>\r\n    <supportedRuntime version=\"") +
         runtime + "\"/>\r\n  </startup>\r\n</configuration>\r\n";
}

std::string withBackslash(std::string_view folder) {
  std::string f(folder);
  if (f.empty() || f.back() != '\\') f += '\\';
  return f;
}

std::string extract(std::string_view supportFolder, const char* tool, const char* runtime, bool resources) {
  std::string bytes;
  {
    std::lock_guard guard(lock());
    bytes = image();
  }
  if (bytes.empty()) throw std::runtime_error(std::string("resource of ") + tool + " not found");
  const std::string folder = withBackslash(supportFolder);
  WriteSupportFile(folder, tool, bytes, true);
  WriteSupportFile(folder, std::string(tool) + ".config", config(runtime));
  if (resources) {
    platform::machine::VersionResourceSpec spec;
    spec.major = 4;
    spec.release = 30319;
    spec.strings = {{"FileDescription", "Global Assembly Cache Utility resources"}, {"OriginalFilename", "gacutlrc.dll"}};
    const auto library = platform::machine::buildVersionPeImage(spec);
    WriteSupportFile(folder, "gacutlrc.dll", std::string(library.begin(), library.end()));
  }
  return folder + tool;
}

}  // namespace

void SetCacheToolImage(std::string_view bytes) {
  std::lock_guard guard(lock());
  image() = std::string(bytes);
}

std::string ExtractGacUtil40(std::string_view supportFolder) {
  return extract(supportFolder, "mgacy.exe", "v4.0.30319", true);
}

std::string ExtractGacUtil20(std::string_view supportFolder) {
  return extract(supportFolder, "mgac.exe", "v2.0.50727", false);
}

}  // namespace actions
