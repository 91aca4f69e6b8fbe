// Qt's clipboard, beep and desktop handlers behind the platform/ui services. Main thread, with the process's
// QApplication.
#pragma once

#include <memory>

#include "platform/ui/desktop_services.h"

class QSoundEffect;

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

// Links through QDesktopServices (the desktop's browser and mail program), sound files through Qt Multimedia.
class QtDesktopService : public DesktopService {
 public:
  QtDesktopService();
  ~QtDesktopService() override;
  bool openUrl(std::string_view url) override;
  // WAV files; the effect plays on while the service lives. Where no audio output exists it fails quietly.
  bool playSound(const std::string& host_file) override;

 private:
  std::unique_ptr<QSoundEffect> sound_;
};

}  // namespace platform::ui::qt
