// The file query and text-file statements and the helpers behind them (exposed for their tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class WorkerContext;
}

namespace engine {

// The recursive file search: for each sub-folder in directory order (with `recurse`) its whole result, then
// (with `include_folders`) the sub-folder itself; then the folder's own files matching the mask. Full paths.
// A folder that cannot be listed gives nothing.
std::vector<std::string> FindAllFiles(std::string_view path_mask, bool recurse, bool include_folders);
// The same on a worker: a moving progress position per folder, each file's path as the progress text, and the
// worker's stop request honoured after each sub-folder and each file.
std::vector<std::string> FindAllFilesProgress(std::string_view path_mask, bool recurse, bool include_folders,
                                              platform::ui::WorkerContext* worker);
// Entries joined by "|"; an entry holding a character of code 0 to 32, a double quote or "|" is quoted, its inner
// quotes doubled.
std::string FileListText(const std::vector<std::string>& entries);
// The lines of a text (CR LF, LF or CR ends a line; a last line without one counts).
std::vector<std::string> SplitTextLines(std::string_view text);
// "Get Folder Location": the folder of a code 0 to 29 with a trailing backslash; empty for an unknown code or a
// folder the machine does not have.
std::string FolderLocation(int code, bool all_users, std::string_view platform_text);

}  // namespace engine
