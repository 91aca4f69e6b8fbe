// The run's platform mode (EngineContext::PlatformText) applied to registry and file accesses: the statement
// frames that switch file-system redirection off and select the platform's registry view for their duration.
// The switches themselves are platform/machine/wow64.h, shared with the installation actions; engine code calls
// them with the run's PlatformText, and worker threads with the text they were started with and per_thread true.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/wow64.h"

namespace engine {

class EngineContext;

using platform::machine::DeleteRegKey64;
using platform::machine::DisableFsRedirection;
using platform::machine::LastCharPos;
using platform::machine::RevertFsRedirection;
using platform::machine::SelectPlatformRegistryView;
using platform::machine::SelectRegistryView32;

// A statement's frame: redirection switched off for the engine (the main thread's record) while the object
// lives, when the engine runs under WOW64 and the platform mode is not "Win32"; back on at its end, also when
// the statement fails. Nested frames follow the record: the first end switches redirection on again.
class FsRedirectionScope : public platform::machine::FsRedirectionOff {
 public:
  explicit FsRedirectionScope(const EngineContext& context);
};

// The registry view of the run's platform mode while the object lives; the 32-bit default view afterwards.
class PlatformRegistryViewScope : public platform::machine::PlatformRegistryView {
 public:
  explicit PlatformRegistryViewScope(const EngineContext& context);
};

// The registry view flag of a platform mode: 0 outside WOW64, KEY_WOW64_32KEY for "Win32", else KEY_WOW64_64KEY.
std::uint32_t PlatformRegistryView(std::string_view platform_text);

}  // namespace engine
