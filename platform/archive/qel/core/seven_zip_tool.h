// Running the 7-Zip program (7zz): started with posix_spawn, never through a shell, with a fixed environment
// (C.UTF-8, UTC). A password travels through the program's standard input, never on its command line, so it does
// not show in the process table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::archive {

struct ToolResult {
  bool started = false;
  int exitCode = -1;
  bool stopped = false;  // ended by the caller's output handler
  bool askedPassword = false;  // it prompted for a password (so none or a wrong one was given)
  std::string errors;    // what the program wrote to its error output
};

// The 7-Zip program: $QEL_7ZZ when set, else the first 7zz of /usr/bin, /usr/local/bin, /usr/lib/7zip, $PATH.
std::optional<std::string> SevenZipProgram();

// Runs 7zz with `args`. `input` is written to its standard input (then closed). `onOutput` gets its standard
// output in chunks; answering false ends the program. A `workingFolder` becomes the program's current folder (it
// does not start when that folder cannot be entered); relative names in `args` are then taken from there.
ToolResult RunSevenZip(const std::vector<std::string>& args, const std::string& input,
                       const std::function<bool(std::string_view)>& onOutput, const std::string& workingFolder = {});

// One entry of `7zz l -slt`.
struct ListedEntry {
  std::string name;
  std::int64_t size = 0;
  std::int64_t packedSize = 0;
  std::uint64_t fileTime = 0;
  std::uint32_t attributes = 0;
  bool folder = false;
  bool encrypted = false;
  bool link = false;
};

// Parses the entry blocks of `7zz l -slt -ba`; nullopt when the text is not well-formed (unknown line shape, a
// field twice in one block, no path), which is also what a name with a line break in it produces.
std::optional<std::vector<ListedEntry>> ParseTechnicalListing(std::string_view text);

// "2026-12-27 11:43:12.8928291" (UTC) as a FILETIME; 0 for an empty or malformed text.
std::uint64_t ParseListingTime(std::string_view text);
// "A -rw-r--r--", "D drwxr-xr-x", "RHA": the attribute letters as Windows attributes; a Unix mode adds 0x8000 and
// the mode in the high 16 bits.
std::uint32_t ParseListingAttributes(std::string_view text);

}  // namespace platform::archive
