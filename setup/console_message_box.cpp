#include "setup/console_message_box.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/forms/answer_script.h"

namespace setup {

ConsoleMessageBoxService::ConsoleMessageBoxService() {
  // A script that cannot be read is reported by the engine's forms, which read the same file.
  try {
    if (auto script = platform::ui::forms::AnswerScript::fromEnvironment("QEL_UI_ANSWERS"))
      answers_.assign(script->boxes().begin(), script->boxes().end());
  } catch (const platform::ui::forms::AnswerScriptError&) {
  }
}

int ConsoleMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  std::string body(text);
  for (auto& c : body)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(caption.size()), caption.data(), body.c_str());
  const int fallback = platform::ui::MessageBoxDefaultAnswer(flags);
  if (answers_.empty()) return fallback;
  const int answer = answers_.front();
  answers_.pop_front();
  const std::vector<int> buttons = platform::ui::MessageBoxButtons(flags);
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    std::fprintf(stderr, "box answer %s is not a button of this box: %s taken\n",
                 platform::ui::forms::MessageBoxAnswerWord(answer).c_str(),
                 platform::ui::forms::MessageBoxAnswerWord(fallback).c_str());
    return fallback;
  }
  std::fprintf(stderr, "box answered %s\n", platform::ui::forms::MessageBoxAnswerWord(answer).c_str());
  return answer;
}

}  // namespace setup
