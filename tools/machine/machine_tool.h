// The `machine` command line: init, reg, profile, path, drive, lnk, sqlserver, restart.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace machine_tool {

// Runs one command (args without the program name); returns the exit code.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace machine_tool
