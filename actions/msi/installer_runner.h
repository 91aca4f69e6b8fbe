// The Windows Installer runner: "Apply Changes" and "Apply Patch" in installer mode.
//
// RunWindowsInstaller prepares the run on the main thread, starts TMSIThread (a platform/ui worker) and waits
// for it, serving the main thread's events. The worker clears stale TempPackages entries, writes the hand-over
// file of name/value records for the package's own actions, writes the queued properties and the platform into
// the package, writes its block into the engine log and enables the installer's log, registers the message
// handler, composes the installer command line from the script's choices, unpins the shortcuts the previous
// installation pinned, runs the installer (retrying while another installation holds the installer), pins this
// run's shortcuts (or, after a failed removal, the previous ones again) and leaves its result for the waiting
// thread. The pin steps run on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {
class Dispatcher;
class Worker;
}

namespace actions::msi {

struct MsiRunInputs {
  bool isPatch = false;
  std::string packagePath;         // the ".msi", or the ".msp" of a patch
  std::string progressDesignPath;  // its folder is the current folder during the run (empty: unchanged)
  std::string variables;           // comma text of all script variables: name, value, ...
  std::string changeList;          // comma text of the queued property pairs
  std::string productCode;
  bool install = false;            // false with advertise false: a removal
  bool advertise = false;          // forces install
  std::string installLocation;     // ARPINSTALLLOCATION
};

// What the runner needs of the script engine; the program's adapter implements it.
class MsiRunEnvironment {
 public:
  virtual ~MsiRunEnvironment() = default;
  // A script variable (empty when undefined) and the direct write of a reserved one.
  virtual std::string variable(std::string_view name) = 0;
  virtual void setVariable(std::string_view name, std::string_view value) = 0;
  // Script variables expanded, then every doubled backslash collapsed (a leading "\\" kept).
  virtual std::string expandPath(std::string_view text) = 0;
  // SetThreadProgress: text and numbers; position -1 keeps the numbers and changes only the text.
  virtual void setThreadProgress(std::string_view text, int64_t position, int64_t maximum, int64_t minimum) = 0;
  // The window of the dialog now shown (0: none), owner of the boxes.
  virtual std::intptr_t currentDialogWindow() = 0;
  // Writes the property queue (and the instance change) into the package (package edits).
  virtual void applyPropertyQueue(const std::string& packagePath) = 0;
  // Values of the engine.
  virtual std::string dataFolder() = 0;    // DATADIR
  virtual std::string setupFolder() = 0;   // the product's setup folder, or "/p="
  virtual std::string platformMode() = 0;  // "Win32", "x64", "ia64"
  virtual std::string revisionCode() = 0;
  virtual std::string engineCacheFolder(bool allUsers) = 0;
  virtual std::string tempFolder() = 0;    // the engine's temporary folder, trailing backslash
  virtual std::string wizardCaption() = 0;
  virtual std::string generalFailureText() = 0;  // "General setup failure"
  virtual bool silent() = 0;
  // One step of the wait for the installer's worker; the engine's goes through the wizard's event loop, so its
  // progress display keeps refreshing while the installer runs.
  virtual void waitStep(platform::ui::Dispatcher& dispatcher, const platform::ui::Worker* worker, bool silent);
  // The shortcut lists of the pin step around the run: (shortcut, application id) pairs, shortcuts not to be
  // announced as newly installed, the pins the previous installation made (list A) and those this run asks
  // for (list B), each "<shortcut>|<letters 7, 8, X>|<shortcut to act through>". None by default.
  virtual std::vector<std::pair<std::string, std::string>> shortcutAppIds() { return {}; }
  virtual std::vector<std::string> shortcutsNotNew() { return {}; }
  virtual std::vector<std::string> recordedPins() { return {}; }
  virtual std::vector<std::string> requestedPins() { return {}; }
};

// The pin step: application ids and not-new marks set, then each entry of `pins` whose letters are not empty
// pinned (or unpinned) on the taskbar ("7"), the Start menu ("X") and the Start screen ("8"); the progress of
// every verb examined goes to the environment's progress.
void RunPinStep(MsiRunEnvironment& environment, const std::vector<std::string>& pins, bool pin);

// 1: done; 2: done, restart needed; -1: failed (errorText says why); 0: failed after a cancel request.
int RunWindowsInstaller(const MsiRunInputs& inputs, MsiRunEnvironment& environment,
                        platform::ui::Dispatcher& dispatcher, std::string* errorText);

// The installer's PackageCode of the installed product equals `packageCode` (ignoring case).
bool IsSamePackageCode(std::string_view productCode, std::string_view packageCode);
// Deletes the hand-over files in `tempFolder` that no run holds (a run killed while its package ran leaves its
// file, which holds every script variable); the number deleted.
size_t RemoveStaleHandOverFiles(const std::string& tempFolder);

// The hand-over file's records (name, value) as the worker writes them; exposed for the package's own
// readers and tests. Names of the reserved installer properties are never written.
bool IsReservedInstallerProperty(std::string_view name);

// The command line a run composes (exposed for tests). `quoteB` quotes the folder properties.
struct MsiCommandLineParts {
  bool allUsers = false, disableRollback = false, disableRestartManager = false;
  bool isPatch = false, install = false, advertise = false, installed = false, advertisedBefore = false;
  bool quoteB = false;
  std::string installLocation, dataFolder, sourceList, mediaFolder, setupFolder;
};
std::string ComposeMsiCommandLine(const MsiCommandLineParts& parts);

}  // namespace actions::msi
