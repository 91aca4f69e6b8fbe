// The machine administration of the account, share, access-control, restore-point and scheduled-task
// statements (engine/machine_administration.h) over actions/services.
#pragma once

#include <memory>

#include "engine/machine_administration.h"

namespace setup {

std::unique_ptr<engine::MachineAdministration> MakeMachineAdministration();

}  // namespace setup
