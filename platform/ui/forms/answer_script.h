// The UI answer script: what a headless run types into its forms and which buttons it presses, and how it
// answers message boxes, read from a text file (format in README.md). The transcript lists, as they happen,
// every form shown, every step taken, every close and every box; the text of password boxes never appears.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/message_box.h"

namespace platform::ui::forms {

class AnswerScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AnswerStep {
  enum class Kind { Type, Check, Press, Size };
  Kind kind = Kind::Press;
  std::string control;
  std::string value;  // Type: the text; Size: "WIDTH HEIGHT" (the form's client size in pixels)
  int line = 0;
};

struct FormAnswer {
  std::string form;
  std::vector<AnswerStep> steps;
  int line = 0;
};

class AnswerScript {
 public:
  // Throws AnswerScriptError ("line N: ...") for a line it cannot read.
  static AnswerScript parse(std::string_view text);
  // Reads a file that only its owner can read and write (mode 0600) and that belongs to the effective user;
  // any other file is refused with AnswerScriptError, since it may hold passwords.
  static AnswerScript load(const std::filesystem::path& file);
  // The script the environment variable names; nullopt when it is unset or empty.
  static std::optional<AnswerScript> fromEnvironment(const char* variable = "QEL_UI_ANSWERS");

  // The next form answer when it is meant for `form` (names compared without regard to case); otherwise
  // nullopt and the answer stays for a later form. With "match by-name": the first pending answer for `form`.
  std::optional<FormAnswer> take(std::string_view form);
  // The message-box answers (ID* values) in showing order.
  const std::vector<int>& boxes() const { return boxes_; }
  std::size_t pendingForms() const { return forms_.size(); }

 private:
  std::deque<FormAnswer> forms_;
  std::vector<int> boxes_;
  bool by_name_ = false;
};

// The ID* of a button word ("ok", "yes", "tryagain" ...), nullopt for another word.
std::optional<int> MessageBoxAnswerId(std::string_view word);
// The word of an ID* ("Yes"); the number for another value.
std::string MessageBoxAnswerWord(int id);

// Writes the transcript; a null stream writes nothing.
class Transcript {
 public:
  explicit Transcript(std::ostream* out) : out_(out) {}
  // "form NAME "Caption"" and the texts the form shows (labels, text boxes, memos), passwords masked.
  void formShown(const Component& form);
  void step(const Component& form, const AnswerStep& step);
  void formClosed(const Component& form, std::string_view how);
  void box(std::string_view text, std::string_view caption, unsigned flags, int answer);
  void note(std::string_view text);

  // The text of a control as the transcript shows it: "********" for a non-empty password box.
  static std::string Shown(const Component& control, std::string_view text);

 private:
  std::ostream* out_;
};

// Carries out one step on a form: Type sets Text (then OnChange), Check sets Checked (then OnClick), Press
// clicks a button (OnClick), Size sets the form's ClientWidth and ClientHeight (then the form's OnResize), as a
// user resizing the window. A control that is missing, disabled or hidden fails with AnswerScriptError naming
// the form, the control and the script line.
void ApplyAnswerStep(Component& form, const AnswerStep& step);

// A message-box service that writes every box to the transcript, answered by `inner` (the recorder with the
// script's box answers queued).
class TranscribingMessageBoxService : public MessageBoxService {
 public:
  TranscribingMessageBoxService(MessageBoxService& inner, Transcript& transcript)
      : inner_(inner), transcript_(transcript) {}
  int show(std::string_view text, std::string_view caption, unsigned flags) override;
  int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags) override;

 private:
  MessageBoxService& inner_;
  Transcript& transcript_;
};

}  // namespace platform::ui::forms
