// Who holds a running process of the emulated machine, and who may open it (OpenProcess's check): what ending,
// waiting for or querying another program of the machine asks first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/process_token.h"

namespace platform::machine {

// The system integrity level, which services run at.
inline constexpr uint32_t kIntegritySystem = 0x4000;

// A file of /proc/<pid> ("cmdline", "environ", ...), read with read(2): a process that ends meanwhile gives what
// was read so far, never an exception; empty when there is no such file.
std::string readProcessFile(int pid, const char* name);

// The value of a variable in the environment a host process was started with (taking it out later does not
// change that); nullopt when the process has no such variable or no process has that id.
std::optional<std::string> startupEnvironmentValue(int pid, std::string_view name);

// The token of a running host process as the machine knows it: a service's process holds its account's token
// (LocalSystem: SYSTEM at system integrity); any other process the token its parent handed it at its start, else
// the profile user's. nullopt when no process has that id.
std::optional<ProcessToken> processTokenOf(int pid);

// Whether a caller holding `caller` may open process `pid` (to end it, for one): a token that holds
// SeDebugPrivilege opens every process; any other only the processes of its own user that run at no higher
// integrity level than itself. False when no process has that id.
bool OpenProcessAllowed(int pid, const ProcessToken& caller);

}  // namespace platform::machine
