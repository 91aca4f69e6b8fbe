// What the media road needs of the script engine and the wizard: the variable store, the run's engine-wide
// values and setup data, the progress relay, the engine's worker protocol and the three retry questions. The
// program (setup/) implements it over the engine; tests put a double behind it. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class WorkerContext;
}  // namespace platform::ui

namespace actions::media {

// The proxy texts the "Retry Download?" question with proxy edits shows and hands back.
struct ProxySettings {
  std::string host, port, user, password;
};

class MediaHost {
 public:
  virtual ~MediaHost() = default;

  // ---- Variable store (safe from any thread) ----
  virtual std::string GetVariable(std::string_view name) = 0;
  // UpdateScriptVariable with its reason.
  virtual void UpdateVariable(std::string_view name, std::string_view value, std::string_view reason) = 0;
  // The progress relay (SetThreadProgress): "$IGNORE$" keeps the text, position -1 the numbers.
  virtual void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t max,
                                 std::int64_t min) = 0;
  // While set, the progress display follows the worker progress variables.
  virtual void SetWorkerProgressFlag(bool on) = 0;

  // ---- Engine-wide values and setup data ----
  virtual bool Silent() = 0;
  virtual std::int32_t MediaLayout() = 0;
  virtual std::string EngineCacheFolder(bool allUsers) = 0;  // trailing backslash
  virtual std::string RevisionCode() = 0;
  // Sets DATADIR and the engine's own copy of the data folder.
  virtual void SetDataFolder(const std::string& folder) = 0;
  virtual std::string OfflineSourceFolder() = 0;  // the setup's own "data\" folder, trailing backslash
  // Triples: block name, file path inside the block, folder relative to the data folder.
  virtual std::vector<std::string> MediaFileList() = 0;
  virtual std::uint32_t CodePage() = 0;
  // A compiler variable's value ("#NAME#" expanded), e.g. CACHESOURCES.
  virtual std::string CompilerVariable(std::string_view name) = 0;

  // ---- Main thread ----
  // The engine's worker protocol: starts `body` on a worker and waits until it has finished, serving the user
  // interface; after a cancel it asks the worker to stop and arms the named watchdog of the hidden main form,
  // which abandons a worker that stopped reporting.
  virtual void RunWorker(std::string_view watchdog, std::function<void(platform::ui::WorkerContext&)> body) = 0;
  // "Retry Download?" with the resume choice: false for Cancel; `resume` holds the choice.
  virtual bool AskRetryDownloadResume(bool& resume) = 0;
  // "Retry Download?" with the proxy edits: false for No; `proxy` is shown and receives the edits.
  virtual bool AskRetryDownloadProxy(ProxySettings& proxy) = 0;
  // "Retry Extraction?": false for Cancel; `download` true asks for a fresh copy, false to extract again.
  virtual bool AskRetryExtraction(bool& download) = 0;
  // An error box owned by the dialog on screen, titled with the wizard caption.
  virtual void ShowError(const std::string& text) = 0;
};

}  // namespace actions::media
