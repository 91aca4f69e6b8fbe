// The machine tool's commands over the stores that Windows keeps for its services: the service control manager
// (`machine services`).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace machine_tool {

int servicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace machine_tool
