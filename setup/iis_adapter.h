// The engine's web-server service over the IIS operations of actions/services.
#pragma once

#include <memory>

#include "engine/iis_service.h"

namespace setup {

// The service tells the operations the run's support folder (SUPPORTDIR) with every statement's host.
std::unique_ptr<engine::IisService> MakeIisService();
// Hands the images of the IIS 7 administration libraries that the program carries to the operations.
void InstallIisHelperImages();

}  // namespace setup
