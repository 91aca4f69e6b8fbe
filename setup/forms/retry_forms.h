// The engine's own small modal forms outside the script's wizard: "Retry Download?" with the resume choice
// (TqelProxyEx), "Retry Download?" with the proxy edits (TqelProxy), "Retry Extraction?" (TqelExtract) and
// "Select Setup Language" (TSetLanguage). Each is a form design of the control model with its handlers; the
// wizard's Qt peers show it on a display, `HeadlessRetryScreen` answers it without one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/forms/answer_script.h"
#include "platform/ui/forms/component.h"
#include "platform/ui/forms/form_loader.h"

namespace setup {

enum class EngineFormKind { RetryDownloadResume, RetryDownloadProxy, RetryExtraction, SetLanguage };

// Modal results as the buttons give them.
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;
inline constexpr int kModalYes = 6;
inline constexpr int kModalNo = 7;

class EngineForm {
 public:
  // `message(n)` is the text of language message n; `timers` runs the form's TTimer (nullptr: it never fires).
  EngineForm(EngineFormKind kind, std::function<std::string(std::size_t)> message,
             platform::ui::forms::TimerService* timers);
  EngineFormKind kind() const { return kind_; }
  platform::ui::forms::Component& Form() { return *loaded_.form; }
  platform::ui::forms::Component& Control(const char* name);

  void FormCreate();  // TSetLanguage: the icon of the system's version
  void FormShow();    // every caption from the language; the timer enabled; the taskbar paused
  void FormHide();    // the taskbar back; the timer disabled
  void TimerTimer();  // the 60-second answer

  // The modal result (0 while the form is up). Setting it ends a modal display.
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  // A button pressed by the user: its ModalResult becomes the form's.
  void Press(const char* button);
  // The user picked a radio button.
  void Choose(const char* radio);
  bool Checked(const char* radio);

 private:
  void SetPictures();  // the drawn pictures of form_pictures.h
  EngineFormKind kind_;
  std::function<std::string(std::size_t)> message_;
  platform::ui::forms::LoadedForm loaded_;
  int modal_result_ = 0;
};

// How a form is shown modally: on a display (the Qt peers) or headless.
class EngineFormScreen {
 public:
  virtual ~EngineFormScreen() = default;
  // Runs FormShow, shows the form until its modal result is set, runs FormHide; returns the modal result.
  virtual int ShowModal(EngineForm& form) = 0;
};

// Without a display: each form is answered from a script of answers, recorded (its captions and texts at the
// time it was shown); without an answer left, the language form takes its preselection, a form with a timer
// waits for it, and any other is given up (the proxy form waits for a user nobody is).
//
// A UI answer script (platform/ui/forms/answer_script.h) may answer too, after the queue: a form takes the
// script's next block when it bears the form's design name (qelProxyEx, qelProxy, qelExtract, SetLanguage);
// "type" fills an edit, "check" picks a radio button, "press" presses a button. Every form shown, each step and
// the close go to the transcript, the proxy password masked.
class HeadlessEngineFormScreen : public EngineFormScreen {
 public:
  struct Answer {
    std::string choose;  // a radio button to pick first (empty: none)
    std::string press;   // the button to press; empty: wait for the form's timer
    std::vector<std::pair<std::string, std::string>> edits;  // edits to type into
  };
  struct Shown {
    EngineFormKind kind;
    std::string caption;
    std::vector<std::pair<std::string, std::string>> texts;  // control name, caption or text
    int result = 0;
  };
  // `wait` runs the main thread's events until `done` answers true (the form's timer fires there).
  explicit HeadlessEngineFormScreen(std::function<void(const std::function<bool()>& done)> wait = {})
      : wait_(std::move(wait)) {}
  void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
  // Answers from `script` once the queue is empty; the transcript goes to `transcript` (nullptr: none).
  void UseAnswerScript(platform::ui::forms::AnswerScript script, std::ostream* transcript);
  int ShowModal(EngineForm& form) override;
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::function<void(const std::function<bool()>&)> wait_;
  std::vector<Answer> answers_;
  std::vector<Shown> shown_;
  std::optional<platform::ui::forms::AnswerScript> script_;
  platform::ui::forms::Transcript transcript_{nullptr};
};

}  // namespace setup
