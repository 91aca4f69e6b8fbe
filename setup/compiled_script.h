// The compiled setup script appended to a setup program: its 27 groups, the reader and the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashed_string_list.h"

namespace setup {

// A payload that is not a well-formed compiled setup script (cut short, a list without its "$" line, a
// number line that is not a number). The message names the group and the line.
class ScriptFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every group of the compiled script, in reading order. Lists hold their lines without the "$" terminator.
struct CompiledScript {
  engine::HashedStringList commands;            // 1  command name of every statement
  engine::HashedStringList keys;                // 2  statement key (GUID in braces) of every statement
  engine::HashedStringList parameters;          // 3  parameter store: key line, then parameter lines
  engine::HashedStringList comment_flags;       // 4  "C" = commented out, empty = active
  std::string product_code;                     // 5
  std::string title;                            // 6
  std::vector<std::string> plugin_commands;     // 7  PluginCommands
  std::string publisher;                        // 8
  std::string contact;                          // 9
  std::string support_url;                      // 10 HelpLink
  std::string update_url;                       // 11 URLUpdateInfo
  std::string comments;                         // 12
  std::string display_version;                  // 13
  std::vector<std::string> web_media;           // 14 pairs: block name, scrambled password
  engine::HashedStringList folders;             // 15 folder prefix of every statement
  std::int32_t media_layout = 1;                // 16
  std::vector<std::string> component_sizes;     // 17 pairs: component name, size in bytes
  std::string revision_code;                    // 18
  std::vector<std::string> media_files;         // 19 triples: media block, path below its folder, media folder
  bool language_choice = false;                 // 20 exactly "TRUE"
  std::string build_language;                   // 21
  std::vector<std::string> command_headers;     // 22 pairs: hexadecimal header, decimal statement index
  std::vector<std::string> compiler_variables;  // 23 pairs: name without "#", value
  std::uint32_t code_page = 1252;               // 24
  std::vector<std::string> source_references;   // 25 "<script path>*<0-based line>" per statement
  std::int64_t total_install_size = 0;          // 26
  std::vector<std::string> file_table;          // 27 header, "NEWHEADER", pairs of media path and sub-folder
};

// Parses a payload. Throws ScriptFormatError on a truncated or malformed payload; never loops past its end.
// A parameter line "$WILD_DOLLAR$" or "$DOLLAR$" (any case) reads back as "$".
CompiledScript ParseCompiledScript(std::string_view payload);

// The payload for `script`, byte for byte as ParseCompiledScript reads it: CR LF lines, "$" list terminators.
// A parameter that is a lone "$" is written as "$WILD_DOLLAR$". Throws ScriptFormatError for a value that
// the format cannot carry (a line break in any value, a lone "$" in a list other than the parameter store,
// a parameter that is itself one of the dollar tokens).
std::string WriteCompiledScript(const CompiledScript& script);

// Reads the compiled script appended to the program file `program`; nullopt when nothing is appended.
// Throws setup::AppendedDataError for a damaged program file and ScriptFormatError for a damaged script.
std::optional<CompiledScript> LoadSetupScript(const std::string& program);

}  // namespace setup
