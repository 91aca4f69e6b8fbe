// `machine iis`: the web server's metabase of the machine root.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace machine_tool {

// list | get PATH [PROPERTY] | export (args after "iis"); the exit code.
int iisCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace machine_tool
