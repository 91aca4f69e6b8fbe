// Files that the setup program carries inside itself (helper libraries, tools) and writes into the run's support
// folder before it loads or starts them by full path. The support folder must be a private folder of this user
// (0700, owned by us), so nobody else can swap a file between the write and the load.
#pragma once

#include <filesystem>
#include <string_view>

namespace actions {

// Writes `bytes` as a new file `name` in the support folder (a Windows path, with or without a trailing
// backslash), 0600 (0700 for a program), replacing a file there; a link at the name is refused. Returns the host
// path; throws std::runtime_error naming the file when the folder is not a private one of this user or the write
// fails (nothing is left behind).
std::filesystem::path WriteSupportFile(std::string_view supportFolder, std::string_view name, std::string_view bytes,
                                       bool program = false);

}  // namespace actions
