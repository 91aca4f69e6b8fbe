#include "engine/machine_administration.h"

#include "engine/system_services.h"

namespace engine {

namespace {

[[noreturn]] void Missing() {
  throw MissingServiceError("The local user and group functions are not available in this build of the setup engine.");
}

}  // namespace

void NoMachineAdministration::CreateLocalGroup(std::string_view, std::string_view, std::string_view) { Missing(); }
void NoMachineAdministration::DeleteLocalGroup(std::string_view, std::string_view) { Missing(); }
std::uint32_t NoMachineAdministration::CreateLocalUser(const LocalUserRequest&) { Missing(); }
void NoMachineAdministration::DeleteLocalUser(std::string_view, std::string_view) { Missing(); }

}  // namespace engine
