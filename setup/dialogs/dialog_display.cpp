#include "setup/dialogs/dialog_display.h"

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "setup/dialogs/dialog_files.h"
#include "setup/dialogs/dialog_texts.h"
#include "setup/dialogs/progress_display.h"

namespace setup {

namespace texts = dialog_texts;

// ---- the headless screen ----

std::pair<int, int> DialogScreen::ScreenSize() const {
  const platform::machine::Profile profile = platform::machine::currentProfile();
  return {static_cast<int>(profile.screenWidth), static_cast<int>(profile.screenHeight)};
}

void HeadlessDialogScreen::ShowForm(TPoolTemplate& form) {
  form.SetWindowVisible(true);
  shown_.push_back(form.Form().hint());
  form.Form().fire("OnShow");
}

void HeadlessDialogScreen::HideForm(TPoolTemplate& form) { form.SetWindowVisible(false); }

void HeadlessDialogScreen::HideCaptionTextAndIcon(TPoolTemplate& form) {
  captions_hidden_.push_back(form.Form().hint());
}

void HeadlessDialogScreen::ProcessOne() {
  if (step_) step_();
}

// ---- the display ----

namespace {

detail::HostHolder MakeHost(WizardDialogs& self, HostOptions options) {
  return detail::HostHolder{std::make_unique<HostForm>(self, std::move(options))};
}

DialogServices WithHandlers(DialogServices services, HostFormHandlers* handlers) {
  services.host.handlers = handlers;
  return services;
}

std::vector<std::string> ReadListOrEmpty(const std::string& file) {
  try {
    return engine::FileExistsAnsi(file) ? ReadStringListFile(file) : std::vector<std::string>{};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

WizardDialogs::WizardDialogs(ScreenFactory screens, DialogServices services, HostOptions options)
    : detail::HostHolder(MakeHost(*this, std::move(options))),
      WizardDialogEngine(WithHandlers(std::move(services), detail::HostHolder::host.get())),
      screens_(std::move(screens)) {}

WizardDialogs::~WizardDialogs() {
  // Screen peers go before the forms they show.
  if (screen_) screen_->ForgetAll();
  screen_.reset();
}

DialogScreen& WizardDialogs::Screen() {
  if (!screen_) {
    if (screens_) screen_ = screens_();
    if (!screen_) screen_ = std::make_unique<HeadlessDialogScreen>();
  }
  return *screen_;
}

void WizardDialogs::InitDialogEngine(engine::EngineContext& context, const std::string& support_folder) {
  context_ = &context;
  if (screen_) screen_->ForgetAll();
  WizardDialogEngine::InitDialogEngine(context, support_folder);
  languages_ = {};
}

void WizardDialogs::LoadDialog(engine::EngineContext& context, const std::string& key,
                               const std::string& design_file) {
  context_ = &context;
  if (TPoolTemplate* old = FindDialog(key)) {
    if (screen_) screen_->Forget(*old);
    if (host->MetaRefreshForm == old) {
      host->MetaRefreshForm = nullptr;
      host->MetaRefreshView = nullptr;
    }
  }
  WizardDialogEngine::LoadDialog(context, key, design_file);
}

void WizardDialogs::FreeDialogs(engine::EngineContext& context) {
  if (screen_) screen_->ForgetAll();
  host->MetaRefreshForm = nullptr;
  host->MetaRefreshView = nullptr;
  WizardDialogEngine::FreeDialogs(context);
}

const LanguageLists& WizardDialogs::Languages() {
  const std::string language = context_ ? context_->CurrentLanguage : std::string();
  if (language != languages_.language) {
    languages_ = {};
    languages_.language = language;
    if (!language.empty()) {
      const std::string folder = engine::IncludeBackslash(DialogFolder);
      languages_.dialogs = ReadListOrEmpty(folder + texts::kLanguageMapFile);
      languages_.controls = ReadListOrEmpty(folder + (context_ ? context_->script.title : "") + texts::kLanguageKeySuffix);
      languages_.texts = ReadListOrEmpty(folder + texts::kLanguageTextPrefix + language);
    }
  }
  return languages_;
}

void WizardDialogs::BindDialog(engine::EngineContext& context, const std::string& key) {
  context_ = &context;
  setup::BindDialog(*this, context, key);
}

void WizardDialogs::UnbindDialog(engine::EngineContext& context, const std::string& key) {
  context_ = &context;
  setup::UnbindDialog(*this, context, key);
}

void WizardDialogs::ShowDialogWindow(TPoolTemplate& form) {
  if (HiddenToTray) {
    PendingDialogForm = &form;
    return;
  }
  PendingDialogForm = nullptr;
  Screen().ShowForm(form);
  if (context_) context_->WizardWindowHandle = form.Handle();
  if (HiddenForm* pool = ImageListPool()) pool->DialogShown();
  Screen().PumpAll();
}

void WizardDialogs::ShowStep(TPoolTemplate& form, bool /*was_visible*/) {
  form.ClosingAllowed = false;
  ShowDialogWindow(form);
  if (ShownDialog && ShownDialog != &form) {
    ShownDialog->ClosingAllowed = true;
    Screen().HideForm(*ShownDialog);
    Screen().HideWindow(ShownDialogHandle);
    Screen().HideWindow(UnboundDialogHandle);
    Screen().PumpAll();
  }
  ShownDialog = &form;
  ShownDialogHandle = form.Handle();
  ShowDialogWindow(form);
  // A watched text that needs no scrolling on screen has been read already.
  for (platform::ui::forms::Component* memo : {form.HookedMemo, form.HookedRichEdit})
    if (memo && Screen().EndInView(form, *memo).value_or(false)) host->ScrolledToEnd(form, *memo);
}

std::intptr_t WizardDialogs::ShowDialog(engine::EngineContext& context, const std::string& key,
                                        std::string& custom_result, bool modal, bool /*run_progress*/) {
  context_ = &context;
  engine::UpdateScriptVariable(texts::kCancelledVariable, engine::BoolToScriptText(false), texts::kReasonShowDesign);
  // The dialog runs in its support folder; the working folder comes back on every way out (one that no longer
  // exists is not restored).
  struct RestoreFolder {
    std::string folder = platform::machine::GetCurrentDirectory();
    ~RestoreFolder() {
      if (!folder.empty() && engine::DirectoryExistsAnsi(folder)) platform::machine::SetCurrentDirectory(folder);
    }
  } restore;
  platform::machine::SetCurrentDirectory(DialogFolder);
  CurrentDialogKey = key;
  custom_result.clear();
  if (engine::IsSilentMode()) return engine::kDialogNext;

  TPoolTemplate* found = FindDialog(key);
  if (!found) throw engine::EngineError("No dialog is loaded for the key " + key);
  TPoolTemplate& form = *found;
  const bool was_visible = form.WindowVisible();
  platform::ui::forms::Component& f = form.Form();

  // Placement: a dialog of the size of the one before stands where that one was left; another size is centred.
  const std::int32_t width = static_cast<std::int32_t>(f.integer("Width"));
  const std::int32_t height = static_cast<std::int32_t>(f.integer("Height"));
  if (!CentreNextDialog && (width != LastDialogWidth || height != LastDialogHeight)) CentreNextDialog = true;
  f.set("Position", "poDesigned");
  if (CentreNextDialog) {
    const auto [screen_width, screen_height] = Screen().ScreenSize();
    f.set_integer("Left", (screen_width - width) / 2);
    f.set_integer("Top", (screen_height - height) / 2);
    LastDialogWidth = width;
    LastDialogHeight = height;
  } else {
    f.set_integer("Left", LastDialogLeft);
    f.set_integer("Top", LastDialogTop);
  }
  CentreNextDialog = false;
  engine::UpdateScriptVariable(texts::kCancelledVariable, engine::BoolToScriptText(false), texts::kReasonShowDesign);
  form.NonModal = !modal;

  auto remember_position = [&] {
    if (auto at = Screen().WindowPosition(form)) {
      f.set_integer("Left", at->first);
      f.set_integer("Top", at->second);
    }
    LastDialogLeft = static_cast<std::int32_t>(f.integer("Left"));
    LastDialogTop = static_cast<std::int32_t>(f.integer("Top"));
  };

  std::intptr_t result;
  if (modal) {
    form.DialogResult = -1;
    ShowStep(form, was_visible);
    DialogScreen& screen = Screen();
    if (!screen.Interactive()) {
      // No user to answer (a run without a display): the dialog goes on as a silent run's does.
      form.DialogResult = engine::kDialogNext;
    }
    while (form.DialogResult == -1) screen.ProcessOne();
    result = form.DialogResult;
    custom_result = result == engine::kDialogCustom ? form.ResultControlName : "";
    CurrentDialogKey.clear();
    remember_position();
  } else {
    result = form.Handle();
    ShowStep(form, was_visible);
    remember_position();
  }
  return result;
}

void WizardDialogs::HideDialog(engine::EngineContext& context, const std::string& key) {
  context_ = &context;
  // The dialog a modal display left on screen is no current dialog any more, but hiding takes it away too.
  TPoolTemplate* current = FindDialog(CurrentDialogKey);
  TPoolTemplate* named = FindDialog(key);
  // A silent run shows nothing, so it has nothing to hide on a screen (and makes none).
  const bool on_screen = screen_ || !engine::IsSilentMode();
  for (TPoolTemplate* form : {current, named, current || named ? nullptr : ShownDialog}) {
    if (!form) continue;
    form->ClosingAllowed = true;
    context.WizardWindowHandle = 0;
    if (on_screen) {
      DialogScreen& screen = Screen();
      screen.HideForm(*form);
      screen.HideWindow(form->Handle());
      screen.HideWindow(ShownDialogHandle);
      screen.HideWindow(UnboundDialogHandle);
      screen.PumpAll();
    } else {
      form->SetWindowVisible(false);
    }
    if (form == ShownDialog) {
      ShownDialog = nullptr;
      ShownDialogHandle = 0;
    }
    CurrentDialogKey.clear();
    if (auto at = on_screen ? Screen().WindowPosition(*form) : std::nullopt) {
      LastDialogLeft = at->first;
      LastDialogTop = at->second;
    } else {
      LastDialogLeft = static_cast<std::int32_t>(form->Form().integer("Left"));
      LastDialogTop = static_cast<std::int32_t>(form->Form().integer("Top"));
    }
  }
}

void WizardDialogs::ShowProgress(engine::EngineContext& context, const engine::ProgressValues& values) {
  if (CurrentDialogKey.empty()) return;
  TPoolTemplate* form = FindDialog(CurrentDialogKey);
  if (form == nullptr) return;
  ShowTaskbarProgress(context.WizardWindowHandle, values);
  ShowFormProgress(*this, *form, values);
}

}  // namespace setup
