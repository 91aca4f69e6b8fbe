// The tools' convention: "--help" or "-h", alone on the command line, asks for the program's usage (printed on
// standard output, exit code 0). No program of ours takes either spelling as an argument of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

inline bool AsksForUsage(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h");
}

inline bool AsksForUsage(int argc, char** argv) {
  return argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
}

}  // namespace platform::text
