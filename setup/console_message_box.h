// Message boxes of a run without a screen: each box is written to standard error and answered with the next
// box answer of the UI answer script (QEL_UI_ANSWERS), or with its default button when the script has none left
// (or names a button the box does not have, which is reported), so an unattended run never waits on one.
#pragma once

#include <deque>

#include "platform/ui/message_box.h"

namespace setup {

class ConsoleMessageBoxService : public platform::ui::MessageBoxService {
 public:
  ConsoleMessageBoxService();  // the box answers of the script QEL_UI_ANSWERS names, if any
  explicit ConsoleMessageBoxService(std::deque<int> answers) : answers_(std::move(answers)) {}
  int show(std::string_view text, std::string_view caption, unsigned flags) override;

 private:
  std::deque<int> answers_;
};

}  // namespace setup
