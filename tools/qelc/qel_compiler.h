// Compiles the source form of a setup script (README.md of this folder) into the compiled setup script.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>
#include <string_view>

#include "setup/compiled_script.h"

namespace qelc {

// A fault in the source; the message begins with "<source name>:<line>: ".
class CompileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CompileOptions {
  // The script path written into the source references; defaults to the path given to the compiler.
  std::string source_name = "setup.qel";
  // When set, every active "Display Dialog" must name a design "<folder>/<name>.dfm" that exists.
  std::string dialogs_folder;
  // Command names the run knows besides the built-in ones and the script's [plugins] (a test harness's own).
  std::vector<std::string> known_commands;
};

// Parses UTF-8 source text into the compiled script (texts converted to Windows-1252).
setup::CompiledScript CompileSource(std::string_view source, const CompileOptions& options);

// CompileSource followed by the writer: the payload bytes, with the revision code derived from them when the
// source gives none.
std::string CompileToPayload(std::string_view source, const CompileOptions& options);

}  // namespace qelc
