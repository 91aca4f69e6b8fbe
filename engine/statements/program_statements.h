// The program-run statements: "Run Program", "Run Program As", "Run Light Mode Setup", "Extract 7Zip Archive".
#pragma once

#include <string>
#include <string_view>

namespace engine {

// A statement's command-line parameters: variables expanded, then each doubled backslash made one, except a
// pair that begins an argument (the start, or after a blank, a quote or "="), which is a network path.
std::string ExpandArgumentText(std::string_view text);

}  // namespace engine
