#include "platform/machine/secret_store.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"

namespace platform::machine {

namespace {

std::filesystem::path secretFile(std::string_view kind, std::string_view key) {
  return machineRoot() / "secrets" / std::string(kind) / std::string(key);
}

}  // namespace

bool validSecretKey(std::string_view key) {
  return !key.empty() && key.find_first_of("/\\") == std::string_view::npos && key != "." && key != "..";
}

unsigned storeSecret(std::string_view kind, std::string_view key, std::string_view secret) {
  if (!validSecretKey(key) || !validSecretKey(kind)) return 87;
  const std::filesystem::path file = secretFile(kind, key);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  ::chmod(file.parent_path().parent_path().c_str(), 0700);
  ::chmod(file.parent_path().c_str(), 0700);
  const std::filesystem::path root = machineRoot();
  ReplaceOptions options;
  options.mode = 0600;
  options.root = &root;
  if (int e = replaceFileContents(file, secret, options)) return win32ErrorOfErrno(e);
  return 0;
}

std::optional<std::string> readSecret(std::string_view kind, std::string_view key) {
  if (!validSecretKey(key) || !validSecretKey(kind)) return std::nullopt;
  std::ifstream in(secretFile(kind, key), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void removeSecret(std::string_view kind, std::string_view key) {
  if (!validSecretKey(key) || !validSecretKey(kind)) return;
  std::error_code ec;
  std::filesystem::remove(secretFile(kind, key), ec);
}

}  // namespace platform::machine
