#include "platform/ui/message_box.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/ansi_codepage.h"

namespace platform::ui {

std::vector<int> MessageBoxButtons(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    case MB_YESNOCANCELTOALL:
      return {IDYES, IDNO, IDCANCEL, IDNOTOALL, IDYESTOALL};
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultAnswer(unsigned flags) {
  const std::vector<int> buttons = MessageBoxButtons(flags);
  const std::size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int ShowAnsiMessageBox(MessageBoxService& service, std::string_view text, std::string_view caption, unsigned flags) {
  return service.show(text::AnsiToUtf8(text), text::AnsiToUtf8(caption), flags);
}

int RecordingMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  std::lock_guard lock(mutex_);
  int answer;
  bool scripted = false;
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
    scripted = true;
  } else {
    answer = defaultAnswer_.value_or(MessageBoxDefaultAnswer(flags));
  }
  shown_.push_back({std::string(text), std::string(caption), flags, answer});
  const std::vector<int> buttons = MessageBoxButtons(flags);
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end() && answer != IDTIMEOUT)
    throw std::logic_error(std::string(scripted ? "scripted" : "default") + " answer " + std::to_string(answer) +
                           " is not a button of the message box \"" + std::string(caption) + "\": \"" +
                           std::string(text) + "\"");
  return answer;
}

void RecordingMessageBoxService::queueAnswer(int id) {
  std::lock_guard lock(mutex_);
  script_.push_back(id);
}

void RecordingMessageBoxService::queueAnswers(std::initializer_list<int> ids) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), ids.begin(), ids.end());
}

void RecordingMessageBoxService::setDefaultAnswer(std::optional<int> id) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = id;
}

std::vector<RecordingMessageBoxService::Shown> RecordingMessageBoxService::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t RecordingMessageBoxService::pendingAnswers() const {
  std::lock_guard lock(mutex_);
  return script_.size();
}

void RecordingMessageBoxService::clear() {
  std::lock_guard lock(mutex_);
  script_.clear();
  shown_.clear();
  defaultAnswer_.reset();
}

}  // namespace platform::ui
