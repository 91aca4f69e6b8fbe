#include "setup/web_media_adapter.h"

#include <stdexcept>

#include "actions/media/light_downloader.h"
#include "actions/media/media_texts.h"
#include "actions/media/media_workers.h"
#include "actions/media/web_media.h"
#include "engine/engine_context.h"
#include "engine/variables/language_table.h"
#include "platform/ui/forms/timer_service.h"
#include "engine/state/bootstrap.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "engine/variables/variable_manager.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/worker.h"

namespace setup {
namespace {

namespace media = actions::media;
namespace ui = platform::ui;

// The media workers' kinds by their watchdog timers.
const engine::WorkerKind& KindOf(std::string_view watchdog) {
  if (watchdog == media::watchdogs::kDownload) return engine::kGrabMediaKind;
  if (watchdog == media::watchdogs::kExtract) return engine::kExtractMediaKind;
  if (watchdog == media::watchdogs::kCopy) return engine::kCopyMediaKind;
  return engine::kDirectExtractMediaKind;
}

class WebMediaAdapter : public engine::WebMedia, public media::MediaHost {
 public:
  explicit WebMediaAdapter(std::unique_ptr<RetryForms> forms) : forms_(std::move(forms)) {}

  // ---- engine::WebMedia ----
  std::string DescrambleMediaValue(const std::string& stored) override { return media::DescrambleMediaValue(stored); }

  bool ExtractArchive(const engine::ArchiveExtraction& job, ui::WorkerContext& worker, std::string& error) override {
    media::DirectExtractInputs in;
    in.archive = job.archive;
    in.targetFolder = job.target_folder;
    in.password = job.password;
    in.overwriteAll = job.overwrite_all;
    in.keepFolders = job.keep_folders;
    const media::DirectExtractResult r = media::DirectExtractMedia(*this, in, worker);
    error = r.errorText;
    return r.result;
  }

  void PrepareWebMediaBlock(engine::EngineContext& context, engine::ScriptRun& run, const std::string& block) override {
    if (context_ != &context) {
      context_ = &context;
      media::ResetMediaRunState();
      media::SetMediaTranslator([&context](std::string_view english) { return context.language().Message(english); });
    }
    media::SetReceiveTimeoutSeconds(ReceiveTimeout());
    media::WebMediaBlockParameters parameters;
    parameters.mirrors = run.WebMediaList.lines();
    parameters.archivePath = run.WebMediaArchive;
    parameters.password = run.WebMediaPassword;
    media::ProxySettings proxy{run.WebMediaState[0], run.WebMediaState[1], run.WebMediaState[2], run.WebMediaState[3]};
    bool resume = run.WebMediaFirst;
    struct Keep {  // the retry questions' changes stay for the rest of the run, also after a failure
      engine::ScriptRun& run;
      media::ProxySettings& proxy;
      bool& resume;
      ~Keep() {
        run.WebMediaState[0] = proxy.host;
        run.WebMediaState[1] = proxy.port;
        run.WebMediaState[2] = proxy.user;
        run.WebMediaState[3] = proxy.password;
        run.WebMediaFirst = resume;
      }
    } keep{run, proxy, resume};
    media::PrepareWebMediaBlock(*this, block, parameters, proxy, resume);
  }

  // ---- media::MediaHost ----
  std::string GetVariable(std::string_view name) override { return engine::GetScriptVariable(name); }
  void UpdateVariable(std::string_view name, std::string_view value, std::string_view reason) override {
    engine::UpdateScriptVariable(name, value, reason);
  }
  void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t max, std::int64_t min) override {
    engine::SetThreadProgress(text, position, max, min);
  }
  void SetWorkerProgressFlag(bool on) override { worker_progress_ = on; }
  bool Silent() override { return engine::IsSilentMode(); }
  std::int32_t MediaLayout() override { return context().script.media_layout; }
  std::string EngineCacheFolder(bool allUsers) override { return engine::GetEngineCacheFolder(context(), allUsers); }
  std::string RevisionCode() override { return context().script.revision_code; }
  void SetDataFolder(const std::string& folder) override {
    context().startup.data_folder = folder;
    if (auto* bootstrap = dynamic_cast<engine::InstallerBootstrap*>(&context().bootstrap()))
      bootstrap->state().data_folder_copy = folder;
    engine::GlobalVariables().WriteVariable("DATADIR", folder);
  }
  std::string OfflineSourceFolder() override {
    if (auto* bootstrap = dynamic_cast<engine::InstallerBootstrap*>(&context().bootstrap()))
      if (!bootstrap->state().media_source_folder.empty()) return bootstrap->state().media_source_folder;
    return context().startup.program_folder + "data\\";
  }
  std::vector<std::string> MediaFileList() override { return context().script.media_files; }
  std::uint32_t CodePage() override { return context().script.code_page & 0xFFFF; }
  std::string CompilerVariable(std::string_view name) override {
    return context().model.ExpandCompilerVariables("#" + std::string(name) + "#");
  }
  void RunWorker(std::string_view watchdog, ui::Worker::Body body) override {
    RunMediaWorker(context(), watchdog, std::move(body));
  }
  bool AskRetryDownloadResume(bool& resume) override { return forms_->AskRetryDownloadResume(context(), resume); }
  bool AskRetryDownloadProxy(media::ProxySettings& proxy) override {
    return forms_->AskRetryDownloadProxy(context(), proxy);
  }
  bool AskRetryExtraction(bool& download) override { return forms_->AskRetryExtraction(context(), download); }
  void ShowError(const std::string& text) override {
    context().ShowMessage(text, ui::MB_ICONERROR, ui::IDOK);
  }

 private:
  engine::EngineContext& context() {
    if (!context_) throw std::logic_error("The web-media road was called without a run");
    return *context_;
  }
  // VOSK_TIMEOUT: a whole number of seconds, anything else 10.
  static int ReceiveTimeout() {
    const std::string v = engine::GetScriptVariable("VOSK_TIMEOUT");
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return 10;
    return std::stoi(v);
  }

  std::unique_ptr<RetryForms> forms_;
  engine::EngineContext* context_ = nullptr;
  bool worker_progress_ = false;
};

// The retry questions through the engine's forms, shown by `screen` (Qt on a display, headless otherwise).
class FormRetryForms : public RetryForms {
 public:
  FormRetryForms(std::shared_ptr<EngineFormScreen> screen, platform::ui::Dispatcher& dispatcher)
      : screen_(std::move(screen)), timers_(dispatcher) {}

  bool AskRetryDownloadResume(engine::EngineContext& context, bool& resume) override {
    EngineForm form(EngineFormKind::RetryDownloadResume, Messages(context), &timers_);
    if (screen_->ShowModal(form) == kModalCancel) return false;
    resume = form.Checked("Resume");
    return true;
  }
  bool AskRetryDownloadProxy(engine::EngineContext& context, actions::media::ProxySettings& proxy) override {
    EngineForm form(EngineFormKind::RetryDownloadProxy, Messages(context), &timers_);
    form.Control("Server").set("Text", proxy.host);
    form.Control("Port").set("Text", proxy.port);
    form.Control("User").set("Text", proxy.user);
    form.Control("Password").set("Text", proxy.password);
    if (screen_->ShowModal(form) == kModalNo) return false;
    proxy.host = form.Control("Server").text("Text");
    proxy.port = form.Control("Port").text("Text");
    proxy.user = form.Control("User").text("Text");
    proxy.password = form.Control("Password").text("Text");
    return true;
  }
  bool AskRetryExtraction(engine::EngineContext& context, bool& download) override {
    EngineForm form(EngineFormKind::RetryExtraction, Messages(context), &timers_);
    if (screen_->ShowModal(form) == kModalCancel) return false;
    download = form.Checked("Download");
    return true;
  }

 private:
  static std::function<std::string(std::size_t)> Messages(engine::EngineContext& context) {
    return [&context](std::size_t n) { return context.language().Message(engine::DefaultMessage(n)); };
  }
  std::shared_ptr<EngineFormScreen> screen_;
  platform::ui::forms::DispatcherTimerService timers_;
};

}  // namespace

bool RunMediaWorker(engine::EngineContext& context, std::string_view watchdog, ui::Worker::Body body) {
  engine::WorkerWait wait(context, KindOf(watchdog));
  wait.Start(std::move(body));
  wait.Wait();
  return wait.Killed();
}

std::unique_ptr<RetryForms> MakeFormRetryForms(std::shared_ptr<EngineFormScreen> screen,
                                               platform::ui::Dispatcher& dispatcher) {
  return std::make_unique<FormRetryForms>(std::move(screen), dispatcher);
}

std::unique_ptr<engine::WebMedia> MakeWebMedia(std::unique_ptr<RetryForms> forms) {
  return std::make_unique<WebMediaAdapter>(forms ? std::move(forms) : std::make_unique<NoRetryForms>());
}

}  // namespace setup
