// Operations of the installation services that the script engine calls. The engine holds these interfaces
// only; actions/ implements them, and tests put their own doubles behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class EngineContext;
struct ScriptRun;
}  // namespace engine

namespace platform::ui {
class WorkerContext;
}  // namespace platform::ui

namespace engine {

// The engine log named by the "/l=" switch.
class EngineLog {
 public:
  virtual ~EngineLog() = default;
  // Appends one line (UTF-16LE with CR LF); the first call of the process truncates the file; no-op without a log.
  virtual void WriteLog(std::string_view line) = 0;
};

// Data appended to a program image (the setup script of the engine, the language file of qel.lib).
class AppendedData {
 public:
  virtual ~AppendedData() = default;
  // Offset just past the image that the program file's headers describe.
  virtual std::uint64_t GetAppendedDataOffset(const std::string& program_file) = 0;
};

// The product state that means installed (QueryProductState).
inline constexpr int kProductInstalled = 5;

// The Windows Installer property queue that install statements fill. The Windows Installer service below
// carries it; the name stays for the callers that only queue.
class MsiPropertyQueue {
 public:
  virtual ~MsiPropertyQueue() = default;
  // Appends a property name and its value (CR LF stored as "$NEWLINE$"); a name queued twice stays twice.
  virtual void QueueMsiProperty(std::string_view name, std::string_view value) = 0;
  // The installed state of a product as the Windows Installer knows it: 5 means installed.
  virtual int QueryProductState(std::string_view product_code) = 0;
};

// One run of a package or patch, as "Apply Changes" and "Apply Patch" hand it over. The runner reads the rest
// of what it needs (data folder, previous source folder, revision code, platform mode, pin lists, cache
// folder, script variables) from the context it is given.
struct WindowsInstallerRun {
  bool is_patch = false;
  std::string package_path;          // the ".msi", or the ".msp" of a patch
  std::string progress_design_file;  // design file of the progress dialog; its folder is current during the run
  std::string variables;             // comma text of all script variables: name, value, ...
  std::string change_list;           // comma text of ChangeList: name, value, ...
  std::string product_code;
  bool install = false;              // install / modify / repair; false with advertise false: removal
  bool advertise = false;            // advertise the product (the runner then installs advertised)
  std::string install_location;      // ARPINSTALLLOCATION
};

// Results of RunWindowsInstaller and of the native passes.
enum InstallResult : int { kInstallFailed = -1, kInstallCancelled = 0, kInstallDone = 1, kInstallDoneReboot = 2 };

// The Windows Installer service of the engine: the property queue, product queries, package edits and the
// run of a package. The program installs the adapter over actions/msi; the default fails every run.
class WindowsInstaller : public MsiPropertyQueue {
 public:
  // The Windows Installer's "PackageCode" of the installed product equals `package_code` (ignoring case);
  // false when the product or its package code is unknown.
  virtual bool IsSamePackageCode(std::string_view product_code, std::string_view package_code) = 0;
  // Sets Name and Description of the package's Shortcut rows whose Directory_ is the first of each triple
  // (directory key, name, description); `triples` is flat, three entries per row.
  virtual void RenameMsiShortcuts(const std::string& package_path, const std::vector<std::string>& triples) = 0;
  // Sets Description, then ProgId, of the package's ProgId rows (old ProgId, new ProgId, description).
  virtual void RenameMsiProgIds(const std::string& package_path, const std::vector<std::string>& triples) = 0;
  // Runs the package or patch and waits for it, pumping the context's UI: kInstallFailed / Cancelled / Done /
  // DoneReboot; `error_text` receives the installer's failure text.
  virtual int RunWindowsInstaller(EngineContext& context, const WindowsInstallerRun& run,
                                  std::string& error_text) = 0;
};

// The engine's own installer (NATIVE_ENGINE "TRUE"). The program installs the adapter over actions/native;
// the default fails every action.
class NativeEngine {
 public:
  virtual ~NativeEngine() = default;
  // Runs or spools `action` (a statement name, or "DELAYEDINSTALL", "UNINSTALL", "ROLLBACK", "PIN", "UNPIN")
  // for the statement at `line` (1-based in the running script's lists, 0 for a pass); the record is built
  // from context.CurrentRun's parameter lists and keys and context.NativeValueList. With `spool` the action is
  // kept for the "DELAYEDINSTALL" pass. False: the pass failed, or was cancelled with ABORTONERROR true.
  virtual bool NativeSpooler(EngineContext& context, std::string_view action, std::size_t line, bool spool) = 0;
  // The setup's data can be reached (asks for the original sources in maintenance); false when the user gave
  // up (LASTERROR is then set).
  virtual bool AcquireNativeSource(EngineContext& context) = 0;
  // Undoes what the native engine did in this run, when NATIVE_ENGINE and NATIVE_ROLLBACK are on.
  virtual void RollbackNativeChanges(EngineContext& context) = 0;
  // At start-up, after the bootstrap: rolls back what a killed run of this product left behind (its journal).
  // Without a native engine there is nothing to roll back.
  virtual void RollbackKilledRun(EngineContext& context) { (void)context; }
  // The last pass: its result (-1, 0 or 1), error text, and whether a file operation waits for a restart.
  virtual int NativeResult() = 0;
  virtual std::string NativeErrorText() = 0;
  virtual bool NativeRebootNeeded() = 0;
  // Whether the engine met an error since the last call that nobody settled (an abort, a retry rule that gave
  // up, an exception, a silent run's unanswerable prompt); clears it.
  virtual bool TakeNativeFailure() { return false; }
  // Steps of the last UNINSTALL or ROLLBACK pass that failed and were given up: what they should have undone is
  // still there.
  virtual int NativeStepsGivenUp() { return 0; }
  // The four undo logs at GetNativeLogBase: read into memory; written back (folder created) and freed;
  // this run's entries appended at `log_base`.
  virtual void LoadNativeLogs(EngineContext& context) = 0;
  virtual void SaveNativeLogs(EngineContext& context) = 0;
  virtual void AppendNativeLogs(EngineContext& context, const std::string& log_base) = 0;
  // The undo entries logged since the last append (none without a native engine).
  virtual std::size_t PendingNativeUndoCount() { return 0; }
};

// What "Extract 7Zip Archive" extracts.
struct ArchiveExtraction {
  std::string archive, target_folder, password;  // Windows paths, the password as the script gave it
  bool overwrite_all = false;
  bool keep_folders = false;  // the library flag
};

// The web-media road (media layout 2) and the archive extraction worker. The program installs the adapter
// over actions/media.
class WebMedia {
 public:
  virtual ~WebMedia() = default;
  // The archive password of a block's stored value; a malformed value throws (it fails "Web Media Block").
  virtual std::string DescrambleMediaValue(const std::string& stored) = 0;
  // Makes `block` ("<name>\" or "OFFLINE\") present in the data folder with the run's current block
  // parameters; the proxy texts (host, port, user, password) and the resume flag are the run's and may change.
  // A failure the user does not retry throws, its message the engine's text.
  virtual void PrepareWebMediaBlock(EngineContext& context, ScriptRun& run, const std::string& block) = 0;
  // The body of the TDirectExtractMedia worker: runs on `worker`'s thread, reports through SetThreadProgress and
  // stops once the worker is asked to. False with `error` set when the extraction failed.
  virtual bool ExtractArchive(const ArchiveExtraction& job, platform::ui::WorkerContext& worker, std::string& error) = 0;
};

// Raised by the defaults below: names the service this build lacks.
class MissingServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Until the program installs the adapter: the queue is kept (the interpreter queues "A" + header at the start
// of every run), the product queries read the per-machine registration a Windows Installer leaves in the
// registry, and everything that would change the machine or a package throws MissingServiceError.
class NoWindowsInstaller : public WindowsInstaller {
 public:
  void QueueMsiProperty(std::string_view name, std::string_view value) override;
  int QueryProductState(std::string_view product_code) override;
  bool IsSamePackageCode(std::string_view product_code, std::string_view package_code) override;
  void RenameMsiShortcuts(const std::string& package_path, const std::vector<std::string>& triples) override;
  void RenameMsiProgIds(const std::string& package_path, const std::vector<std::string>& triples) override;
  int RunWindowsInstaller(EngineContext& context, const WindowsInstallerRun& run, std::string& error_text) override;
  // The queued pairs: name, value, name, value, ...
  const std::vector<std::string>& queued() const { return queued_; }

 private:
  std::vector<std::string> queued_;
};

// Until the program installs the adapter: every action and pass throws MissingServiceError, the logs cannot
// be read or written; rollback has nothing to undo.
class NoNativeEngine : public NativeEngine {
 public:
  bool NativeSpooler(EngineContext& context, std::string_view action, std::size_t line, bool spool) override;
  bool AcquireNativeSource(EngineContext& context) override;
  void RollbackNativeChanges(EngineContext& context) override;
  int NativeResult() override { return kInstallFailed; }
  std::string NativeErrorText() override;
  bool NativeRebootNeeded() override { return false; }
  void LoadNativeLogs(EngineContext& context) override;
  void SaveNativeLogs(EngineContext& context) override;
  void AppendNativeLogs(EngineContext& context, const std::string& log_base) override;
};

// Until the program installs the adapter: a block cannot be made present (MissingServiceError); a stored value
// is taken as it stands.
class NoWebMedia : public WebMedia {
 public:
  std::string DescrambleMediaValue(const std::string& stored) override { return stored; }
  void PrepareWebMediaBlock(EngineContext& context, ScriptRun& run, const std::string& block) override;
  bool ExtractArchive(const ArchiveExtraction& job, platform::ui::WorkerContext& worker, std::string& error) override;
};

}  // namespace engine
