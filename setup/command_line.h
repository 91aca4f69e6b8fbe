// The setup program's command line: silent and update switches, the path switches and NAME=VALUE presets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace setup {

struct CommandLine {
  bool silent = false;              // "/s", "-s", "/qn", "-qn" (any case)
  bool quiet_start = false;         // "/update", "/updatesetup" (either prefix)
  std::string log_file;             // "/l=" or "-l=", lower-cased
  std::string group_policy_path;    // "/g=", lower-cased
  std::string self_extractor_path;  // "/m=", lower-cased
  std::string setup_source_folder;  // "/p=" or "-p=", lower-cased
  std::vector<std::string> variables;  // upper-cased name, value, ... in command-line order
  std::string tail;                 // the command line without the program part
};

// Parses the arguments (item 0 the program). A path switch is recognised only at the start of an argument
// that begins with "/" or "-", so a NAME=VALUE preset whose value holds "/l=" stays a preset; an argument that
// begins with "/" or "-" never yields a preset. The first of several equal switches wins.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view raw_command_line);

// The command line without its program part: a leading quoted program loses everything to its closing quote and
// the character after it; otherwise everything to the first blank goes; a line without a blank gives "".
std::string CommandLineTail(std::string_view raw_command_line);

}  // namespace setup
