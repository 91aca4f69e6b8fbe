// The plug-in host: the side of a plug-in call that runs in its own process. It reads the call's values from
// the socket `fd`, loads the library (RTLD_NOW | RTLD_LOCAL), makes the two RunTimeExecute calls and relays each
// progress callback to the engine and its answer back. A plug-in that crashes or hangs ends only this process.
// qelplughost runs it, and so does the setup program started with "--plugin-host FD".
#pragma once

namespace engine::plugins {

inline constexpr char kPluginHostSwitch[] = "--plugin-host";

// The process's exit code.
int RunPluginHost(int fd);

}  // namespace engine::plugins
