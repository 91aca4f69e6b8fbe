// The engine's Windows Installer service over actions/msi: the property queue, product queries, package
// edits and the runner. Installed into the run's context by the program.
#pragma once

#include <memory>

#include "engine/system_services.h"

namespace setup {

std::unique_ptr<engine::WindowsInstaller> MakeMsiInstaller();

}  // namespace setup
