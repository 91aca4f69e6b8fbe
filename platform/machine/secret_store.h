// The machine's secret store: passwords that Windows keeps out of reach of other programs (service accounts,
// COM+ identities, scheduled-task accounts). Each secret is a file of mode 0600 in secrets/<kind>/ (both folders
// 0700) of the machine root, named by its key and written through a rename, so it is never in the registry, a
// log or a world-readable file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::machine {

// True when `key` can name a secret file: not empty, no '/' or '\', not "." or "..".
bool validSecretKey(std::string_view key);
// Stores `secret` under kind/key, replacing any earlier one. 0, or the Win32 error (87 for a bad key).
unsigned storeSecret(std::string_view kind, std::string_view key, std::string_view secret);
// The stored secret, nullopt when there is none (or the key is bad).
std::optional<std::string> readSecret(std::string_view kind, std::string_view key);
void removeSecret(std::string_view kind, std::string_view key);

}  // namespace platform::machine
