// The program-run statements: "Run Program", "Run Program As", "Run Light Mode Setup", "Extract 7Zip Archive".
#pragma once

#include <string>
#include <string_view>

namespace engine {

class EngineContext;

// Makes the compiled setup script `data_file` a setup program of its own: the running engine's image (without its
// own script) followed by the file's content is written to <data_file>.to, the data file is renamed to
// <data_file>.nox and the new program takes its name. False on any failure (the data file keeps its name and no
// ".to" file is left); the context's appended-data service gives the image's size.
bool BuildLightModeSetup(EngineContext& context, std::string_view data_file);

// A statement's command-line parameters: variables expanded, then each doubled backslash made one, except a
// pair that begins an argument (the start, or after a blank, a quote or "="), which is a network path.
std::string ExpandArgumentText(std::string_view text);

}  // namespace engine
