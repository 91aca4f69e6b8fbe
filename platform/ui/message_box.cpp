#include "platform/ui/message_box.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/ansi_codepage.h"
#include "platform/ui/window_handles.h"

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

int MessageBoxService::showOwned(std::intptr_t owner, std::string_view text, std::string_view caption,
                                 unsigned flags) {
  if (owner != 0 && !IsWindow(owner)) return 0;
  return show(text, caption, flags);
}

int ShowAnsiMessageBox(MessageBoxService& service, std::string_view text, std::string_view caption, unsigned flags,
                       std::intptr_t owner) {
  const std::string utf8Text = text::AnsiToUtf8(text), utf8Caption = text::AnsiToUtf8(caption);
  if (owner == 0) return service.show(utf8Text, utf8Caption, flags);
  return service.showOwned(owner, utf8Text, utf8Caption, flags);
}

int RecordingMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  return showOwned(0, text, caption, flags);
}

int RecordingMessageBoxService::showOwned(std::intptr_t owner, std::string_view text, std::string_view caption,
                                          unsigned flags) {
  std::lock_guard lock(mutex_);
  if (owner != 0 && !IsWindow(owner)) {
    shown_.push_back({std::string(text), std::string(caption), flags, 0, owner});
    return 0;
  }
  int answer;
  bool scripted = false;
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
    scripted = true;
  } else {
    answer = defaultAnswer_.value_or(MessageBoxDefaultAnswer(flags));
  }
  shown_.push_back({std::string(text), std::string(caption), flags, answer, owner});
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
