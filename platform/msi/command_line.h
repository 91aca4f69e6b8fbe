// The property command line of MsiInstallProduct / MsiConfigureProductEx: NAME=VALUE items separated by blanks;
// a value may be quoted ("a b"), a doubled quote inside quotes is one quote, and "" is the empty value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::msi {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// nullopt when an item has no "=" or no name, or a quote is left open (the installer answers 1639).
std::optional<PropertyList> parsePropertyCommandLine(std::string_view commandLine);

// The inverse: NAME="VALUE" with quotes doubled, separated by blanks.
std::string formatPropertyCommandLine(const PropertyList& properties);

}  // namespace platform::msi
