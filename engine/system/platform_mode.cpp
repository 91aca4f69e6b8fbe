#include "engine/system/platform_mode.h"

#include "engine/engine_context.h"

namespace engine {
namespace pm = platform::machine;

FsRedirectionScope::FsRedirectionScope(const EngineContext& context) : FsRedirectionOff(context.PlatformText, false) {}

PlatformRegistryViewScope::PlatformRegistryViewScope(const EngineContext& context)
    : PlatformRegistryView(context.PlatformText) {}

std::uint32_t PlatformRegistryView(std::string_view platform_text) {
  return pm::registryViewForPlatform(platform_text, pm::underWow64());
}

}  // namespace engine
