// The engine's Windows Installer service over actions/msi: the property queue, product queries, package
// edits and the runner. Installed into the run's context by the program.
#pragma once

#include <memory>

#include "actions/services/shortcut_pins.h"
#include "engine/system_services.h"

namespace setup {

std::unique_ptr<engine::WindowsInstaller> MakeMsiInstaller();

// The shortcut lists of the pin steps, for the Windows Installer runner and the native engine alike: this run's
// "Create Shortcut" lists and the pins the installed product made, as the bootstrap read them from the cache.
actions::ShortcutPinLists ShortcutPinListsOf(engine::EngineContext& context);

}  // namespace setup
