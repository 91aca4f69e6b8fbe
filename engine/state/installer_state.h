// The installer state of a product: the component choices, the chosen folders and the persisted variables,
// kept in the state file "<base>.dat" of the engine cache between runs (format: README.md of this folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class EngineContext;

// The engine-wide component lists: parallel names and selected flags, and the name lists of deleted, hidden and
// choice-locked components, and name / size pairs.
struct ComponentLists {
  std::vector<std::string> names;
  std::vector<std::string> selections;  // "TRUE" / "FALSE", parallel to names
  std::vector<std::string> descriptions;  // parallel to names; not stored in the state file
  std::vector<std::string> deleted, hidden, locked;
  std::vector<std::string> sizes;  // name, size in bytes, name, size, ...

  void Clear();
  // Adds a component (or marks an existing one, matched ignoring case, as given).
  void Define(std::string_view name, std::string_view description, bool selected);
  // The size recorded for the component (first pair whose name matches ignoring case), 0 when none.
  std::int64_t SizeOf(std::string_view name) const;
  bool IsDeleted(std::string_view name) const;
  // Sum of the sizes of the components that are selected and not deleted.
  std::int64_t SelectedSize() const;
};

// What the bootstrap restores and the end of a run saves.
struct InstallerState {
  ComponentLists components;
  std::vector<std::string> persisted;             // names of the variables the state file carries
  std::vector<std::string> previous_shortcut_pins;  // the ".lnk" list of the installed product
  std::int64_t installed_component_size = 0;
  std::string data_folder_copy;                   // the data folder the media services read
  std::string media_source_folder;                // where local media are copied from (web media layout)

  // Adds a name to the persisted variables unless it is there (ignoring case).
  void MarkPersisted(std::string_view name);
  bool IsPersisted(std::string_view name) const;
};

// Reads a state file into `state` and the script variables. Nothing happens when the file does not exist; a
// file that exists but cannot be read raises EngineError. With `merge_selection` only the selected flags of
// existing components (matched by name ignoring case) and the deleted, hidden and locked lists change; with
// `skip_sizes` the size pairs are not read. `platform_text` receives the stored platform.
void LoadInstallerState(InstallerState& state, std::string& platform_text, const std::string& path,
                        bool merge_selection, bool skip_sizes);

// Writes the state file. `full`: the whole file (the data folder line is empty with `no_data_folder`, else the
// short path of `data_folder`). Not full: only when the file exists; its component sections and the four lines
// after them are kept, the variables are written anew. Raises EngineError when the file cannot be written; a
// failed write leaves the old file as it was. The file is readable by its owner only.
void SaveInstallerState(const InstallerState& state, std::string_view platform_text, const std::string& data_folder,
                        const std::string& path, bool no_data_folder, bool full);

// The state file as text (the whole file of a full save), for the writer and its tests.
std::string InstallerStateText(const InstallerState& state, std::string_view platform_text,
                               std::string_view data_folder_line);

// Lines of a machine file (CR LF or LF); nothing when it does not exist. Raises EngineError when it exists but
// cannot be read.
std::vector<std::string> ReadStateLines(const std::string& path);
// Writes lines (each ended by CR LF) to a machine file through a temporary file beside it, owner-only.
void WriteStateLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace engine
