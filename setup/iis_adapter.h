// The engine's web-server service over the IIS operations of actions/services.
#pragma once

#include <memory>

#include "engine/iis_service.h"

namespace setup {

std::unique_ptr<engine::IisService> MakeIisService();

}  // namespace setup
