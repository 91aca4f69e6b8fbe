// Qt's clipboard and beep behind the platform/ui services. Main thread, with the process's QApplication.
#pragma once

#include "platform/ui/desktop_services.h"

namespace platform::ui::qt {

class QtClipboard : public ClipboardService {
 public:
  void clear() override;
  void setText(std::string_view text) override;
  std::string text() const override;
};

class QtBeeper : public BeepService {
 public:
  void beep() override;
};

}  // namespace platform::ui::qt
