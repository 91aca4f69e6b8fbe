#include "setup/msi_installer_adapter.h"

#include <optional>

#include "actions/msi/installer_messages.h"
#include "actions/msi/installer_runner.h"
#include "actions/msi/package_edits.h"
#include "engine/engine_context.h"
#include "engine/state/bootstrap.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/msi/installer.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"

namespace setup {
namespace {

namespace am = actions::msi;

// What the runner reads of the engine, for one run.
class EngineRunEnvironment : public am::MsiRunEnvironment {
 public:
  explicit EngineRunEnvironment(engine::EngineContext& context) : context_(context) {}

  std::string variable(std::string_view name) override { return engine::GetScriptVariable(name); }
  void setVariable(std::string_view name, std::string_view value) override {
    engine::GlobalVariables().WriteVariable(name, value);
  }
  std::string expandPath(std::string_view text) override { return engine::ExpandPathVariables(text); }
  void setThreadProgress(std::string_view text, int64_t position, int64_t maximum, int64_t minimum) override {
    auto& store = engine::GlobalVariables();
    store.WriteVariable("VOSK_thProgressText", text);
    if (position >= 0) {
      store.WriteVariable("VOSK_thProgress", std::to_string(position));
      store.WriteVariable("VOSK_thMax", std::to_string(maximum));
      store.WriteVariable("VOSK_thMin", std::to_string(minimum));
    }
  }
  std::intptr_t currentDialogWindow() override { return context_.WizardWindowHandle; }
  void applyPropertyQueue(const std::string& packagePath) override {
    am::InstanceChange instance;
    instance.productCode = context_.script.product_code;
    instance.revisionCode = context_.script.revision_code;
    instance.requested = context_.TransformPending;
    instance.componentIdsRegenerated = &context_.TransformDone;
    instance.newGuid = [] { return engine::NewGuidStringUpper(); };
    instance.transformedPackage = &context_.TransformedPackagePath;
    instance.decodeNewlines = [](std::string_view s) { return engine::DecodeNewlineToken(s); };
    am::ApplyMsiPropertyQueue(packagePath, instance);
  }
  std::string dataFolder() override { return engine::GetScriptVariable("DATADIR"); }
  std::string setupFolder() override {
    return context_.PreviousSourceFolder.empty() ? context_.startup.program_folder : context_.PreviousSourceFolder;
  }
  std::string platformMode() override { return context_.PlatformText; }
  std::string revisionCode() override { return context_.script.revision_code; }
  std::string engineCacheFolder(bool allUsers) override { return engine::GetEngineCacheFolder(context_, allUsers); }
  std::string tempFolder() override { return context_.startup.temp_folder; }
  std::string wizardCaption() override { return context_.language().GetWizardCaption(context_); }
  std::string generalFailureText() override { return context_.language().Message("General setup failure"); }
  bool silent() override { return engine::IsSilentMode(); }
  void waitStep(platform::ui::Dispatcher&, const platform::ui::Worker* worker, bool silent) override {
    context_.WaitForWorkerStep(worker, silent);
  }
  std::vector<std::pair<std::string, std::string>> shortcutAppIds() override {
    return ShortcutPinListsOf(context_).appIds;
  }
  std::vector<std::string> shortcutsNotNew() override { return context_.ShortcutNoHighlightList; }
  std::vector<std::string> requestedPins() override { return context_.ShortcutPinList; }
  std::vector<std::string> recordedPins() override { return ShortcutPinListsOf(context_).recorded; }

 private:
  engine::EngineContext& context_;
};

class MsiInstaller : public engine::WindowsInstaller {
 public:
  void QueueMsiProperty(std::string_view name, std::string_view value) override {
    am::QueueMsiProperty(name, engine::EncodeNewlineToken(value));
  }
  int QueryProductState(std::string_view product_code) override {
    return platform::msi::MsiQueryProductState(product_code);
  }
  bool IsSamePackageCode(std::string_view product_code, std::string_view package_code) override {
    return am::IsSamePackageCode(product_code, package_code);
  }
  void RenameMsiShortcuts(const std::string& package_path, const std::vector<std::string>& triples) override {
    am::RenameMsiShortcuts(package_path, triples);
  }
  void RenameMsiProgIds(const std::string& package_path, const std::vector<std::string>& triples) override {
    am::RenameMsiProgIds(package_path, triples);
  }
  int RunWindowsInstaller(engine::EngineContext& context, const engine::WindowsInstallerRun& run,
                          std::string& error_text) override {
    // The handler's boxes: shown on the main thread, owned by the wizard, framed by the taskbar state.
    platform::ui::Dispatcher* dispatcher = &context.ui_dispatcher();
    am::MsiHandlerServices services;
    services.showBox = [&context, dispatcher](std::string_view text, std::string_view caption, unsigned flags) {
      int answer = 0;
      std::string t(text), c(caption);
      auto show = [&] { answer = platform::ui::ShowAnsiMessageBox(context.message_boxes(), t, c, flags); };
      if (dispatcher->isMainThread()) show();
      else dispatcher->synchronize(show);
      return answer;
    };
    services.taskbar = [](bool modal, bool error, bool restore) { engine::SetTaskbarProgressState(modal, error, restore); };
    services.fatalErrorText = context.language().Message("Fatal Error");
    services.errorText = context.language().Message("Error");
    services.warningText = context.language().Message("Warning");
    services.outOfDiskSpaceText = context.language().Message("Out of Disk Space");
    am::SetMsiHandlerServices(services);

    am::MsiRunInputs in;
    in.isPatch = run.is_patch;
    in.packagePath = run.package_path;
    in.progressDesignPath = run.progress_design_file;
    in.variables = run.variables;
    in.changeList = run.change_list;
    in.productCode = run.product_code;
    in.install = run.install;
    in.advertise = run.advertise;
    in.installLocation = run.install_location;
    EngineRunEnvironment env(context);
    // While the installer runs, the dialogs' timers show its progress (and pass a cancel on to it).
    struct RelayActive {
      engine::EngineContext& context;
      explicit RelayActive(engine::EngineContext& c) : context(c) { context.ProgressRelayActive = true; }
      ~RelayActive() { context.ProgressRelayActive = false; }
    } relay(context);
    int result = am::RunWindowsInstaller(in, env, *dispatcher, &error_text);
    am::SetMsiHandlerServices({});
    return result;
  }
};

}  // namespace

actions::ShortcutPinLists ShortcutPinListsOf(engine::EngineContext& context) {
  actions::ShortcutPinLists lists;
  const auto& ids = context.ShortcutAppIdList;
  for (size_t i = 0; i + 1 < ids.size(); i += 2) lists.appIds.emplace_back(ids[i], ids[i + 1]);
  lists.notNew = context.ShortcutNoHighlightList;
  lists.requested = context.ShortcutPinList;
  auto* bootstrap = dynamic_cast<engine::InstallerBootstrap*>(&context.bootstrap());
  if (bootstrap) lists.recorded = bootstrap->state().previous_shortcut_pins;
  return lists;
}

std::unique_ptr<engine::WindowsInstaller> MakeMsiInstaller() { return std::make_unique<MsiInstaller>(); }

}  // namespace setup
