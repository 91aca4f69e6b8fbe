// The engine's structure check run at compile time, so that a script the engine would refuse (it ends with exit
// code 314 and shows nothing) is reported where it was written.
#pragma once

#include <string>

#include "setup/compiled_script.h"

namespace qelc {

// Empty when the script passes; else "<source>:<line>: <message>" for the offending statement, or
// "<source>: <message>" for a block that is not closed (or closed too often) over the whole script.
std::string CheckScriptStructure(const setup::CompiledScript& script, const std::string& source_name);

}  // namespace qelc
