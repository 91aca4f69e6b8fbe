// Services of the emulated machine: the start and stop part of a service manager. A service is a key of
// HKLM\SYSTEM\CurrentControlSet\Services with an ImagePath (expanded with the machine's environment) and a
// DisplayName; DependOnService (REG_MULTI_SZ) lists the services it needs. A running service is a process of
// its ImagePath, started detached; the record services/<NAME> of the machine root (mode 0600) holds its pid and
// the kernel's start time, so every process sees the same state and a dead process reads as stopped.
// What is left to a full service manager: start types at boot, pausing, status codes beyond running and
// stopped, accounts, failure actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine::services {

inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorServiceNotActive = 1062;
inline constexpr uint32_t kErrorDependentServicesRunning = 1051;

struct Service {
  std::string name;         // the key name
  std::string displayName;  // DisplayName, or the name
  std::string imagePath;    // ImagePath, expanded
  std::vector<std::string> dependOn;
};

// Every service of the store, in key order.
std::vector<Service> list();
// The service whose key name or display name is `nameOrDisplayName` (letter case ignored).
std::optional<Service> find(std::string_view nameOrDisplayName);
bool running(const Service& service);

// Starts the service after the services it depends on (those not running). 0, or a Win32 error:
// kErrorServiceDoesNotExist, kErrorServiceAlreadyRunning, or the start's error (2 for a missing program).
uint32_t start(std::string_view nameOrDisplayName, std::vector<std::string>* started = nullptr);
// Stops the running services that depend on it, then the service itself (its process ends; SIGTERM, then
// SIGKILL after five seconds). 0, kErrorServiceDoesNotExist or kErrorServiceNotActive. `stopped` receives the
// display names in stopping order.
uint32_t stop(std::string_view nameOrDisplayName, std::vector<std::string>* stopped = nullptr);

// Writes a service key (used by machine init and tests).
void define(const Service& service);

}  // namespace platform::machine::services
