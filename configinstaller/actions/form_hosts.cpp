#include "configinstaller/actions/form_hosts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <filesystem>

#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/ui_services.h"

namespace configinstaller {

namespace {

using platform::ui::forms::AnswerScript;
using platform::ui::forms::FormAnswer;
using platform::ui::forms::Transcript;

// Carries out the script's answer for `form` (when the next one is meant for it), step by step while the form
// stays loaded, calling `after` after each step; a form still loaded at the end closes as by its close box (one
// the script has no answer for is said to be closed unanswered).
void Drive(AnswerScript& script, Transcript& transcript, PlinthForm& form, const std::function<void()>& after,
           std::string& closing) {
  std::optional<FormAnswer> answer = script.take(form.Name());
  if (answer) {
    for (const auto& step : answer->steps) {
      if (form.Unloaded()) break;
      transcript.step(form.form(), step);
      platform::ui::forms::ApplyAnswerStep(form.form(), step);
      if (after) after();
    }
  }
  if (!form.Unloaded()) {
    // Without an answer the form is closed unanswered: say so, so a headless run without QEL_UI_ANSWERS is
    // not mistaken for a user's choice.
    closing = answer ? "close box" : "close box: unanswered, QEL_UI_ANSWERS has no answer for it";
    form.CloseBox();
    closing = "unloaded";
  }
}

void QueueBoxes(const AnswerScript& script, platform::ui::RecordingMessageBoxService& recorder) {
  for (int id : script.boxes()) recorder.queueAnswer(id);
}

}  // namespace

HeadlessHost::HeadlessHost(AnswerScript script, std::ostream* transcript)
    : script_(std::move(script)), transcript_(transcript), boxes_(recorder_, transcript_) {
  QueueBoxes(script_, recorder_);
}

void HeadlessHost::ShowModal(PlinthForm& form) {
  transcript_.formShown(form.form());
  Drive(script_, transcript_, form, {}, closing_);
}

void HeadlessHost::Show(PlinthForm& form) { transcript_.formShown(form.form()); }

void HeadlessHost::TextShown(PlinthForm& form, std::string_view control, std::string_view text) {
  transcript_.note("  " + form.Name() + "." + std::string(control) + ": " + std::string(text));
}

void HeadlessHost::Hide(PlinthForm& form) { transcript_.formClosed(form.form(), closing_); }

QtHost::QtHost(std::optional<AnswerScript> script, std::ostream* transcript, std::string screenshots)
    : script_(std::move(script)), transcript_(transcript), screenshots_(std::move(screenshots)) {
  platform::ui::qt::EnsureApplication("Plinth");
  QCoreApplication::setApplicationName("Plinth");  // also when the application was there before this host
  loop_ = std::make_unique<platform::ui::qt::QtEventLoop>(dispatcher_);
  if (script_) {
    QueueBoxes(*script_, recorder_);
    boxes_ = std::make_unique<platform::ui::forms::TranscribingMessageBoxService>(recorder_, transcript_);
  } else {
    boxes_ = std::make_unique<platform::ui::qt::QtMessageBoxService>([this]() -> QWidget* {
      if (!active_) return nullptr;
      auto it = views_.find(active_);
      return it == views_.end() ? nullptr : it->second->window();
    });
  }
  clipboard_ = std::make_unique<platform::ui::qt::QtClipboard>();
  beeper_ = std::make_unique<platform::ui::qt::QtBeeper>();
}

QtHost::~QtHost() {
  views_.clear();
  boxes_.reset();
  loop_.reset();
}

platform::ui::qt::QtFormView& QtHost::View(PlinthForm& form) {
  auto& view = views_[&form];
  if (!view) {
    view = std::make_unique<platform::ui::qt::QtFormView>(form.form());
    view->setCloseQuery([&form] {
      form.CloseBox();
      return true;
    });
  }
  return *view;
}

void QtHost::Screenshot(PlinthForm& form) {
  if (screenshots_.empty()) return;
  DoEvents();
  const int n = ++shots_[form.Name()];
  std::filesystem::create_directories(screenshots_);
  View(form).saveScreenshot(std::filesystem::path(screenshots_) / (form.Name() + "-" + std::to_string(n) + ".png"));
}

void QtHost::ShowModal(PlinthForm& form) {
  auto& view = View(form);
  PlinthForm* previous = active_;
  active_ = &form;
  if (script_) {
    transcript_.formShown(form.form());
    view.show();
    Screenshot(form);
    Drive(*script_, transcript_, form, [&] {
      DoEvents();
      if (!form.Unloaded()) Screenshot(form);
    }, closing_);
  } else {
    view.showModal(loop_.get(), [&form] { return form.Unloaded(); });
    view.rethrowHandlerError();
  }
  active_ = previous;
}

void QtHost::Show(PlinthForm& form) {
  if (script_) transcript_.formShown(form.form());
  View(form).show();
  DoEvents();
  Screenshot(form);
}

void QtHost::Hide(PlinthForm& form) {
  auto it = views_.find(&form);
  if (it == views_.end()) return;
  if (script_) transcript_.formClosed(form.form(), closing_);
  it->second->hide();
}

void QtHost::Forget(PlinthForm& form) {
  if (active_ == &form) active_ = nullptr;
  views_.erase(&form);
}

void QtHost::DoEvents() { QCoreApplication::processEvents(); }

void QtHost::DefaultPointer() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace configinstaller
