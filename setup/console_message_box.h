// Message boxes of a run without a screen: each box is written to standard error and answered with its default
// button, so an unattended run never waits on one.
#pragma once

#include "platform/ui/message_box.h"

namespace setup {

class ConsoleMessageBoxService : public platform::ui::MessageBoxService {
 public:
  int show(std::string_view text, std::string_view caption, unsigned flags) override;
};

}  // namespace setup
