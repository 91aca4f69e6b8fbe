#include "setup/command_line.h"

#include "platform/text/ansi_case.h"

namespace setup {
namespace {

namespace pt = platform::text;

bool IsSwitch(std::string_view argument) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

bool HasSwitch(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> names) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!IsSwitch(arguments[i])) continue;
    const std::string_view rest = std::string_view(arguments[i]).substr(1);
    for (auto name : names)
      if (pt::AnsiSameText(rest, name)) return true;
  }
  return false;
}

// The first argument that starts with one of the prefixes, lower-cased, without its first three characters.
std::string PathSwitch(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> prefixes) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string lower = pt::AnsiLowerCase(arguments[i]);
    for (auto prefix : prefixes)
      if (lower.rfind(prefix, 0) == 0) return lower.substr(3);
  }
  return {};
}

}  // namespace

std::string CommandLineTail(std::string_view raw) {
  std::string line(raw);
  if (!line.empty() && line[0] == '"') {
    line.erase(0, 1);
    const auto quote = line.find('"');
    if (quote == std::string::npos) return {};
    line.erase(0, std::min(line.size(), quote + 2));
    return line;
  }
  const auto blank = line.find(' ');
  if (blank == std::string::npos) return {};
  return line.substr(blank + 1);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view raw) {
  CommandLine result;
  result.tail = CommandLineTail(raw);
  result.silent = HasSwitch(arguments, {"s", "qn"});
  result.quiet_start = HasSwitch(arguments, {"update", "updatesetup"});
  result.group_policy_path = PathSwitch(arguments, {"/g="});
  result.self_extractor_path = PathSwitch(arguments, {"/m="});
  result.log_file = PathSwitch(arguments, {"/l=", "-l="});
  result.setup_source_folder = PathSwitch(arguments, {"/p=", "-p="});
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || IsSwitch(argument)) continue;
    const auto equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    result.variables.push_back(pt::AnsiUpperCase(argument.substr(0, equals)));
    result.variables.push_back(argument.substr(equals + 1));
  }
  return result;
}

}  // namespace setup
