// A Flash frame's player on the Qt screen: the platform's Flash control inside the frame's panel.
#include <QWidget>

#include "platform/machine/windows_path.h"
#include "platform/ui/qt/flash_control.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"

namespace setup {

namespace {

class QtFlashPlayer : public FlashPlayer {
 public:
  explicit QtFlashPlayer(std::unique_ptr<platform::ui::qt::FlashControl> control) : control_(std::move(control)) {}
  void SetMovie(const std::string& movie_file) override {
    // A movie that cannot be read never loads: the frame sees it at less than 100 percent.
    if (const auto host = platform::machine::resolveWindowsPath(movie_file)) control_->setMovie(*host);
  }
  int PercentLoaded() override { return control_->percentLoaded(); }
  void SetLoop(bool loop) override { control_->setLoop(loop); }
  void Place(bool fill, std::optional<std::pair<int, int>> size) override {
    control_->place(fill, size ? QSize(size->first, size->second) : QSize());
  }
  void PressLeftButton() override { control_->pressLeftButton(); }
  void Play() override { control_->play(); }
  void Stop() override { control_->stop(); }

 private:
  std::unique_ptr<platform::ui::qt::FlashControl> control_;
};

}  // namespace

std::unique_ptr<FlashPlayer> QtDialogScreen::CreateFlashPlayer(TPoolTemplate& form,
                                                               platform::ui::forms::Component& frame) {
  QWidget* panel = View(form).widget(frame);
  std::string why = "the frame has no window";
  auto control = panel ? platform::ui::qt::CreateFlashControl(panel, &why) : nullptr;
  if (!control) throw FlashClassNotRegistered("Class not registered: ShockwaveFlash.ShockwaveFlash (" + why + ")");
  return std::make_unique<QtFlashPlayer>(std::move(control));
}

}  // namespace setup
