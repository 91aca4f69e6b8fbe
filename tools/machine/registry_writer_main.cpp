// Test helper: writes COUNT DWORD values named PREFIX<n> (value n) into KEY of the current machine root, each in
// its own call, the way many processes of a setup write at once. Exit code 0 when every write succeeded.
#include <cstdio>
#include <string>

#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/text/usage.h"

namespace pm = platform::machine;

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: registry_writer KEY PREFIX COUNT\n";
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  pm::HKEY root;
  std::string subKey;
  if (!pm::splitKeyPath(argv[1], &root, &subKey)) return 2;
  const int count = std::stoi(argv[3]);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    pm::HKEY key = 0;
    long status = pm::RegCreateKeyEx(root, subKey, 0, pm::kKeyAllAccess | pm::kKeyWow64_64Key, &key);
    if (status == pm::kErrorSuccess) {
      uint32_t value = uint32_t(i);
      status = pm::RegSetValueEx(key, argv[2] + std::to_string(i), pm::RegType::Dword,
                                 reinterpret_cast<const uint8_t*>(&value), 4);
      pm::RegCloseKey(key);
    }
    if (status != pm::kErrorSuccess && ++failures == 1)
      std::fprintf(stderr, "registry_writer: status %ld (%s)\n", status, pm::store::lastError().c_str());
  }
  if (failures) std::fprintf(stderr, "registry_writer: %d of %d writes failed\n", failures, count);
  return failures ? 1 : 0;
}
