#include "setup/dialogs/screen/qt_engine_forms.h"

#include <iostream>

#include "engine/variables/script_variables.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/ui_services.h"

namespace setup {
namespace {

namespace qt = platform::ui::qt;

class QtEngineFormScreen : public EngineFormScreen {
 public:
  QtEngineFormScreen(platform::ui::Dispatcher& dispatcher, std::unique_ptr<EngineFormScreen> headless,
                     std::function<QWidget*()> owner)
      : dispatcher_(dispatcher), headless_(std::move(headless)), owner_(std::move(owner)) {}

  int ShowModal(EngineForm& form) override {
    if (!qt::DisplayWanted(engine::IsSilentMode())) return headless_->ShowModal(form);
    qt::EnsureApplication();
    if (!loop_) loop_ = std::make_unique<qt::QtEventLoop>(dispatcher_);
    // The retry questions belong to the dialog on screen; the language choice comes before any.
    QWidget* owner = form.kind() != EngineFormKind::SetLanguage && owner_ ? owner_() : nullptr;
    qt::QtFormView view(form.Form(), owner);
    form.FormShow();
    view.showModal(loop_.get(), [&] {  // the view's show pictures the window when QEL_SCREENSHOTS asks
      if (form.ModalResult() == 0 && view.modalResult() != 0) form.SetModalResult(view.modalResult());
      return form.ModalResult() != 0;
    });
    form.FormHide();
    return form.ModalResult();
  }

 private:
  platform::ui::Dispatcher& dispatcher_;
  std::unique_ptr<EngineFormScreen> headless_;
  std::unique_ptr<qt::QtEventLoop> loop_;
  std::function<QWidget*()> owner_;
};

// Headless, the forms' timers answering on the dispatcher.
std::unique_ptr<HeadlessEngineFormScreen> PlainHeadless(platform::ui::Dispatcher& dispatcher) {
  return std::make_unique<HeadlessEngineFormScreen>([&dispatcher](const std::function<bool()>& done) {
    while (!done()) dispatcher.processOne();
  });
}

}  // namespace

std::unique_ptr<HeadlessEngineFormScreen> MakeHeadlessEngineFormScreen(platform::ui::Dispatcher& dispatcher) {
  auto headless = PlainHeadless(dispatcher);
  if (auto script = platform::ui::forms::AnswerScript::fromEnvironment("QEL_UI_ANSWERS"))
    headless->UseAnswerScript(std::move(*script), &std::cerr);
  return headless;
}

std::unique_ptr<EngineFormScreen> MakeEngineFormScreen(platform::ui::Dispatcher& dispatcher,
                                                       std::unique_ptr<EngineFormScreen> headless,
                                                       std::function<QWidget*()> owner) {
  if (!headless) headless = PlainHeadless(dispatcher);
  return std::make_unique<QtEngineFormScreen>(dispatcher, std::move(headless), std::move(owner));
}

}  // namespace setup
