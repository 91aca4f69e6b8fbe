// Compiles the source form of a language file (README.md of this folder) into the engine's language file.
#pragma once

#include <string>
#include <string_view>

namespace qelc {

// Parses UTF-8 language source into language-file text (Windows-1252, CR LF lines). Faults raise CompileError
// with "<source name>:<line>: " before the message.
std::string CompileLanguageSource(std::string_view source, const std::string& source_name);

}  // namespace qelc
