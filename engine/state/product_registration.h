// What a successful "Apply Changes" records: after an installation, modification, repair or advertisement the
// product's engine cache folder (program, package, side files, state, change list, pins, language, instance
// file), the uninstall entry and the engine's Ident.Cache registration; after a removal it takes them away
// again (a cache folder the running program lies in is moved aside and deleted at the next restart).
#pragma once

#include <string>
#include <vector>

namespace engine {

class EngineContext;

// Install true: installation, modification or repair; Install false and Uninstall true: removal; both false:
// advertisement. Raises when a registry value or a state file cannot be written.
void UpdateProductRegistration(EngineContext& context, bool install, bool uninstall);

// The change list as the cache keeps it: the value of every "Install Service" password property emptied (the
// package received it through the queue; the cache is no place for it).
std::vector<std::string> CachedChangeList(EngineContext& context);

}  // namespace engine
