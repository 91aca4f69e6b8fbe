// The engine's registration services over actions/services: the carried global-assembly-cache tool and the
// Game Explorer library, whose images travel inside the program (setup/carried_images.cpp).
#pragma once

#include <memory>

#include "engine/registration_services.h"

namespace setup {

std::unique_ptr<engine::RegistrationServices> MakeRegistrationServices();
// Hands the images of gameux.dll and the cache tool that the program carries to the operations.
void InstallCarriedImages();

}  // namespace setup
