// The installer state of a product: the component choices of the run's component model, the chosen folders and
// the persisted variables, kept in the state file "<base>.dat" of the engine cache between runs (format:
// README.md of this folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ComponentModel;
class EngineContext;

// What the bootstrap restores and the end of a run saves.
struct InstallerState {
  std::vector<std::string> persisted;             // names of the variables the state file carries
  std::vector<std::string> previous_shortcut_pins;  // the ".lnk" list of the installed product
  std::string data_folder_copy;                   // the data folder the media services read
  std::string media_source_folder;                // where local media are copied from (web media layout)

  // Adds a name to the persisted variables unless it is there (ignoring case).
  void MarkPersisted(std::string_view name);
  bool IsPersisted(std::string_view name) const;
};

// Reads a state file into `state`, the component model and the script variables. Nothing happens when the file
// does not exist; a file that exists but cannot be read raises EngineError. Without `merge_selection` the file's
// component sections are appended to the model's lists. With `merge_selection` (a file of feature selections,
// which may come from anywhere) only the selected flags of existing components (matched by name, ASCII case
// ignored) change and the deleted, hidden and locked lists are replaced; its sizes are dropped, and the engine
// cache and log places OVERRIDECACHE and NATIVE_LOGGING are not taken from it: their names go to `skipped`.
// With `skip_sizes` the size pairs are not read. `platform_text` receives the stored platform.
void LoadInstallerState(InstallerState& state, ComponentModel& components, std::string& platform_text,
                        const std::string& path, bool merge_selection, bool skip_sizes,
                        std::vector<std::string>* skipped = nullptr);

// Writes the state file. `full`: the whole file (the data folder line is empty with `no_data_folder`, else the
// short path of `data_folder`). Not full: only when the file exists; its component sections and the four lines
// after them are kept, the variables are written anew. Raises EngineError when the file cannot be written; a
// failed write leaves the old file as it was. The file is readable by its owner only.
void SaveInstallerState(const InstallerState& state, const ComponentModel& components, std::string_view platform_text,
                        const std::string& data_folder, const std::string& path, bool no_data_folder, bool full);

// The state file as text (the whole file of a full save), for the writer and its tests.
std::string InstallerStateText(const InstallerState& state, const ComponentModel& components,
                               std::string_view platform_text, std::string_view data_folder_line);

// Lines of a machine file (CR LF or LF); nothing when it does not exist. Raises EngineError when it exists but
// cannot be read.
std::vector<std::string> ReadStateLines(const std::string& path);
// Writes lines (each ended by CR LF) to a machine file through a temporary file beside it, owner-only.
void WriteStateLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace engine
