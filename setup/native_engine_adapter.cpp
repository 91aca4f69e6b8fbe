#include "setup/native_engine_adapter.h"

#include <mutex>
#include <stdexcept>

#include "actions/native/native_engine.h"
#include "actions/native/native_host.h"
#include "actions/native/native_support.h"
#include "actions/native/undo_log.h"
#include "engine/engine_context.h"
#include "engine/state/bootstrap.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "engine/variables/variable_manager.h"
#include "setup/msi_installer_adapter.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/text/string_utils.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"

namespace setup {
namespace {

namespace pt = platform::text;
namespace ui = platform::ui;

bool IsTrue(std::string_view value) { return pt::AnsiSameText(value, "TRUE") || value == "-1"; }

std::string TextBefore(std::string_view text, char separator) {
  const size_t at = text.find(separator);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

class NativeEngineAdapter : public engine::NativeEngine, public actions::NativeHost {
 public:
  ~NativeEngineAdapter() override { actions::setNativeHost(nullptr); }

  // ---- engine::NativeEngine ----
  bool NativeSpooler(engine::EngineContext& context, std::string_view action, std::size_t line, bool spool) override {
    Bind(context);
    return actions::NativeSpooler(action, static_cast<int>(line), spool);
  }
  bool AcquireNativeSource(engine::EngineContext& context) override {
    Bind(context);
    return actions::AcquireNativeSource();
  }
  void RollbackNativeChanges(engine::EngineContext& context) override {
    Bind(context);
    actions::RollbackNativeChanges();
  }
  void RollbackKilledRun(engine::EngineContext& context) override {
    Bind(context, false);
    try {
      actions::RollbackKilledNativeRun();
    } catch (const std::exception& e) {
      context.WriteLog("      < the changes of a killed run could not be rolled back: " + std::string(e.what()) + " >");
    }
  }
  int NativeResult() override { return actions::nativeRunState().result; }
  std::string NativeErrorText() override { return actions::nativeRunState().errorText; }
  bool NativeRebootNeeded() override { return actions::nativeRunState().rebootNeeded; }
  bool TakeNativeFailure() override { return actions::TakeNativeFailure(); }
  int NativeStepsGivenUp() override { return actions::nativeRunState().stepsGivenUp; }
  void LoadNativeLogs(engine::EngineContext& context) override {
    Bind(context);
    actions::LoadNativeLogs(engine::GetNativeLogBase(context));
  }
  void SaveNativeLogs(engine::EngineContext& context) override {
    Bind(context);
    actions::SaveNativeLogs();
  }
  void AppendNativeLogs(engine::EngineContext& context, const std::string& log_base) override {
    Bind(context);
    actions::AppendNativeLogs(log_base);
  }
  std::size_t PendingNativeUndoCount() override { return actions::PendingNativeUndoCount(); }

  // ---- actions::NativeHost ----
  std::string GetVariable(std::string_view name) override { return engine::GetScriptVariable(name); }
  void WriteVariable(std::string_view name, std::string_view value) override {
    engine::GlobalVariables().WriteVariable(name, value);
  }
  void SetVariable(std::string_view name, std::string_view value, std::string_view reason) override {
    engine::SetScriptVariable(name, value, reason);
  }
  bool Silent() override { return engine::IsSilentMode(); }
  std::string PlatformMode() override {
    std::lock_guard lock(mutex_);
    return context().PlatformText;
  }
  void SetPlatformMode(std::string_view mode) override {
    std::lock_guard lock(mutex_);
    context().PlatformText = std::string(mode);
  }
  int64_t PassTotal() override {
    std::lock_guard lock(mutex_);
    return passTotal_ < 0 ? context().script.total_install_size : passTotal_;
  }
  void SetPassTotal(int64_t total) override {
    std::lock_guard lock(mutex_);
    passTotal_ = total;
  }
  std::vector<std::string> FileTable() override { return context().script.file_table; }
  std::string SourceFolder() override {
    std::lock_guard lock(mutex_);
    return context().startup.data_folder;
  }
  void SetSourceFolder(std::string_view folder) override {
    std::lock_guard lock(mutex_);
    context().startup.data_folder = std::string(folder);
    engine::SetScriptVariable("DATADIR", folder, "Native Engine Source Acquisition");
  }
  // The marker of the setup's data: a file named by the product code the setup was built with.
  std::string DataFileName() override { return context().script.build_product_code; }
  int32_t MediaLayout() override { return context().script.media_layout; }
  std::string EngineCacheFolder(bool allUsers) override { return engine::GetEngineCacheFolder(context(), allUsers); }
  std::string RevisionCode() override { return context().script.revision_code; }
  std::string NativeLogBase() override { return engine::GetNativeLogBase(context()); }
  void WriteLog(std::string_view line) override { context().WriteLog(line); }
  void SetThreadProgress(std::string_view text, int64_t position, int64_t max, int64_t min) override {
    engine::SetThreadProgress(text, position, max, min);
  }
  std::string Text(std::string_view englishDefault) override { return context().language().Message(englishDefault); }
  std::string WizardCaption() override { return context().language().GetWizardCaption(context()); }
  actions::PromptAnswer AskFiveButtons(actions::PromptKind kind, std::string_view text,
                                       std::string_view caption) override {
    const unsigned icon = kind == actions::PromptKind::Error ? ui::MB_ICONERROR : ui::MB_ICONQUESTION;
    const int answer = ui::ShowAnsiMessageBox(context().message_boxes(), text, caption, ui::MB_YESNOCANCELTOALL | icon);
    switch (answer) {
      case ui::IDYES: return actions::PromptAnswer::Yes;
      case ui::IDNO: return actions::PromptAnswer::No;
      case ui::IDNOTOALL: return actions::PromptAnswer::NoToAll;
      case ui::IDYESTOALL: return actions::PromptAnswer::YesToAll;
      default: return actions::PromptAnswer::Cancel;
    }
  }
  int ShowMessage(std::string_view text, std::string_view caption, unsigned flags) override {
    return ui::ShowAnsiMessageBox(context().message_boxes(), text, caption, flags);
  }
  bool BrowseForFolder(std::string_view title, std::string& folder) override {
    return engine::BrowseForFolder(title, u"", folder, context().WizardWindowHandle);
  }
  void SetTaskbarPaused(bool paused, bool error) override { engine::SetTaskbarProgressState(paused, error, false); }
  void WaitStep(const ui::Worker* worker, bool silent) override { context().WaitForWorkerStep(worker, silent); }
  void SetProgressRelayActive(bool active) override { context().ProgressRelayActive = active; }
  ui::Dispatcher& UiDispatcher() override {
    engine::EngineContext& c = context();
    if (!c.dispatcher()) throw std::logic_error("The native engine needs the program's dispatcher");
    return *c.dispatcher();
  }
  actions::ShortcutPinLists ShortcutPins() override { return ShortcutPinListsOf(context()); }
  std::string BuildNativeAction(std::string_view action, int line) override {
    return setup::BuildNativeAction(context(), action, static_cast<std::size_t>(line));
  }

 private:
  // The first call of a run takes a killed run's journal into the logs, unless `takeJournal` is false (the
  // start-up rollback deals with it).
  void Bind(engine::EngineContext& context, bool takeJournal = true) {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = context_ == nullptr;
      context_ = &context;
    }
    actions::setNativeHost(this);
    // A journal that a killed run of this product left behind names changes no log holds: they join the logs.
    if (first && takeJournal) {
      try {
        auto taken = actions::RecoverNativeJournal(engine::GetNativeLogBase(context));
        if (!taken.empty())
          context.WriteLog("      < took over " + std::to_string(taken.size()) + " undo entries of a killed run >");
      } catch (const std::exception&) {
      }
    }
  }
  engine::EngineContext& context() {
    if (!context_) throw std::logic_error("The native engine was called without a run");
    return *context_;
  }

  std::mutex mutex_;
  engine::EngineContext* context_ = nullptr;
  std::int64_t passTotal_ = -1;  // -1: the setup data's total
};

}  // namespace

std::string BuildNativeAction(engine::EngineContext& context, std::string_view action, std::size_t line) {
  engine::ScriptRun* run = context.CurrentRun;
  if (!run || line == 0) return {};
  const std::vector<std::string>& preset = context.NativeValueList;
  auto p = [&](std::size_t k) { return run->Parameter(k); };
  auto exp = [](const std::string& s) { return engine::ExpandScriptVariables(s); };
  auto path = [](const std::string& s) { return engine::ExpandPathVariables(s); };
  auto pre = [&](std::size_t i) { return i < preset.size() ? preset[i] : std::string(); };
  auto brackets = [&](const std::string& s) {
    return pt::StringReplace(pt::StringReplace(s, "[", "$", true), "]", "$", true);
  };
  std::vector<std::string> r;
  if (action == "Write Registry") {
    std::string root = p(2);
    if (root == "4") root = IsTrue(engine::GetScriptVariable("ALLUSERS")) ? "2" : "1";
    const std::string kind = IsTrue(p(6)) ? "STRING" : IsTrue(p(7)) ? "INTEGER" : p(7);
    r = {p(1) == "10" ? "TRUE" : "FALSE", root, exp(p(3)), exp(p(4)), exp(p(5)), kind};
  } else if (action == "Install Files") {
    r = {pre(0), path(p(3)), p(4), p(5), p(6), p(7), p(9), p(10), p(11), p(12)};
  } else if (action == "Create Folder") {
    r = {path(p(1))};
  } else if (action == "Install Assembly") {
    r = {pre(0), path(p(3)), p(2)};
  } else if (action == "Install Service") {
    r = {pre(0), pre(1), pre(2), pre(3), pre(4), pre(5), path(p(2)), p(7), p(8), p(11), p(12), exp(p(13)),
         exp(p(14)), exp(p(15))};
  } else if (action == "Control Service") {
    r = {pre(0), path(p(2)), p(3), p(4)};
  } else if (action == "Delete Files") {
    r = {path(p(1)), exp(p(2))};
  } else if (action == "Set Environment") {
    r = {exp(p(1)), exp(p(2)), p(3), p(4), p(5), p(6)};
  } else if (action == "Edit INI File") {
    r = {engine::IncludeBackslash(path(p(1))) + exp(p(2)), exp(p(4)), exp(p(5)), exp(p(6)), exp(p(3))};
  } else if (action == "Create ODBC DSN") {
    r = {exp(p(1)), exp(p(2)), p(3), exp(brackets(p(4)))};
  } else if (action == "Copy/Move Local Files") {
    const std::string recursion = p(6);
    const size_t bar = recursion.find('|');
    std::string recurse = bar == std::string::npos ? std::string() : recursion.substr(bar + 1);
    if (recurse.empty()) recurse = "FALSE";
    r = {path(p(1)), exp(p(2)), path(p(3)), p(5), recurse, path(p(4))};
  } else if (action == "Create Shortcut") {
    r = {pre(0), pre(1), pre(2), pre(3), pre(4), pre(5), path(TextBefore(p(7), '|')), TextBefore(p(8), '|'),
         TextBefore(p(9), '|')};
  } else if (action == "Create File Type") {
    r = {pre(0), pre(1), pre(2), pre(3), pre(4), p(6), p(7)};
  } else if (action == "Install ODBC Driver") {
    r = {pre(0), exp(p(1)), path(p(4)), exp(brackets(p(6)))};
  } else {
    return {};
  }
  return pt::ToCommaText(r);
}

std::unique_ptr<engine::NativeEngine> MakeNativeEngine() { return std::make_unique<NativeEngineAdapter>(); }

}  // namespace setup
