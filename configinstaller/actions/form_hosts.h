// The two hosts of Plinth's dialogs. HeadlessHost (silent runs, no display, tests) drives each form from the
// UI answer script and writes the transcript; QtHost shows the forms with QtFormView and Qt's services.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "configinstaller/actions/plinth_form.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/answer_script.h"

namespace platform::ui::qt {
class QtFormView;
class QtEventLoop;
}  // namespace platform::ui::qt

namespace configinstaller {

class HeadlessHost : public FormHost {
 public:
  // `transcript` may be null (nothing written).
  HeadlessHost(platform::ui::forms::AnswerScript script, std::ostream* transcript);

  // Modal: the form's answer (when the script's next form answer is meant for it) is carried out step by step
  // while the form stays loaded; a form still loaded afterwards is closed as by its close box.
  void ShowModal(PlinthForm& form) override;
  void Show(PlinthForm& form) override;
  void Hide(PlinthForm& form) override;
  void Forget(PlinthForm&) override {}
  void TextShown(PlinthForm& form, std::string_view control, std::string_view text) override;
  void DoEvents() override {}
  platform::ui::MessageBoxService& Boxes() override { return boxes_; }
  platform::ui::ClipboardService& Clipboard() override { return clipboard_; }
  platform::ui::BeepService& Beeper() override { return beeper_; }

  platform::ui::RecordingMessageBoxService& recorder() { return recorder_; }
  platform::ui::RecordingClipboard& clipboard() { return clipboard_; }
  platform::ui::RecordingBeeper& beeper() { return beeper_; }
  platform::ui::forms::Transcript& transcript() { return transcript_; }

 private:
  platform::ui::forms::AnswerScript script_;
  platform::ui::forms::Transcript transcript_;
  platform::ui::RecordingMessageBoxService recorder_;
  platform::ui::forms::TranscribingMessageBoxService boxes_;
  platform::ui::RecordingClipboard clipboard_;
  platform::ui::RecordingBeeper beeper_;
  std::string closing_ = "unloaded";
};

class QtHost : public FormHost {
 public:
  // Creates the QApplication when there is none. With a script the forms are shown on screen and driven by
  // it (each step followed by a repaint), and message boxes are answered by it and written to the transcript
  // instead of being shown. `screenshots`: a folder that gets a PNG of every form each time it has been shown
  // and laid out (empty: none), named <form>-<n>.png.
  QtHost(std::optional<platform::ui::forms::AnswerScript> script, std::ostream* transcript,
         std::string screenshots = {});
  ~QtHost() override;

  void ShowModal(PlinthForm& form) override;
  void Show(PlinthForm& form) override;
  void Hide(PlinthForm& form) override;
  void Forget(PlinthForm& form) override;
  void DoEvents() override;
  void DefaultPointer() override;
  platform::ui::MessageBoxService& Boxes() override { return *boxes_; }
  platform::ui::ClipboardService& Clipboard() override { return *clipboard_; }
  platform::ui::BeepService& Beeper() override { return *beeper_; }

  platform::ui::qt::QtFormView& View(PlinthForm& form);

 private:
  void Screenshot(PlinthForm& form);

  std::optional<platform::ui::forms::AnswerScript> script_;
  platform::ui::forms::Transcript transcript_;
  platform::ui::RecordingMessageBoxService recorder_;
  std::string screenshots_;
  std::map<std::string, int> shots_;
  platform::ui::Dispatcher dispatcher_;
  std::unique_ptr<platform::ui::qt::QtEventLoop> loop_;
  std::unique_ptr<platform::ui::MessageBoxService> boxes_;
  std::unique_ptr<platform::ui::ClipboardService> clipboard_;
  std::unique_ptr<platform::ui::BeepService> beeper_;
  std::map<const PlinthForm*, std::unique_ptr<platform::ui::qt::QtFormView>> views_;
  PlinthForm* active_ = nullptr;  // the form whose window owns boxes
  std::string closing_ = "unloaded";
};

}  // namespace configinstaller
