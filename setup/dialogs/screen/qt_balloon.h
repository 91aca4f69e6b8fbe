// The drawn balloon notice on a display: a frameless, topmost tool window shown without taking the activation,
// cut to the balloon's region (the rounded body and the tail) and framed along it in the tooltip text colour,
// painting the balloon form's title, text, icon and close button where its layout put them; mouse input goes
// back to the form. `WizardBalloons` is the setup program's balloon screen: Qt once a display is wanted, the
// headless recorder before and without one.
#pragma once

#include <memory>

#include "platform/ui/forms/timer_service.h"
#include "platform/ui/window_watch.h"
#include "setup/controls/sx_balloon.h"

namespace platform::ui {
class Dispatcher;
}

class QSocketNotifier;

namespace setup {

// The X display's events about the watched window arrive on the watch's own connection, read when it turns
// readable in Qt's event loop.
class QtBalloonScreen : public controls::BalloonScreen {
 public:
  // Needs the Qt application. `timers` runs the balloons' auto-hide timers.
  explicit QtBalloonScreen(platform::ui::forms::TimerService* timers);
  ~QtBalloonScreen() override;
  controls::TextSize Measure(const std::string& text, bool bold, int wrap_width) override;
  std::unique_ptr<controls::BalloonWindow> Create(controls::TSxBalloonForm& form) override;
  void Sleep(int ms) override;
  platform::ui::forms::TimerService* Timers() override { return timers_; }
  bool Watch(std::intptr_t window, controls::WatchSink sink) override;
  void Unwatch() override;

 private:
  void ReadWatch();
  platform::ui::forms::TimerService* timers_;
  platform::ui::XWindowWatch watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
  controls::WatchSink sink_;
};

// Installs itself as the balloon manager's screen for its lifetime.
class WizardBalloons : public controls::BalloonScreen {
 public:
  explicit WizardBalloons(platform::ui::Dispatcher& dispatcher);
  ~WizardBalloons() override;
  controls::TextSize Measure(const std::string& text, bool bold, int wrap_width) override {
    return Now().Measure(text, bold, wrap_width);
  }
  std::unique_ptr<controls::BalloonWindow> Create(controls::TSxBalloonForm& form) override {
    return Now().Create(form);
  }
  void Sleep(int ms) override { Now().Sleep(ms); }
  platform::ui::forms::TimerService* Timers() override { return &timers_; }
  bool Watch(std::intptr_t window, controls::WatchSink sink) override { return Now().Watch(window, std::move(sink)); }
  void Unwatch() override { Now().Unwatch(); }

 private:
  controls::BalloonScreen& Now();
  platform::ui::forms::DispatcherTimerService timers_;
  controls::HeadlessBalloonScreen headless_{&timers_};
  std::unique_ptr<QtBalloonScreen> screen_;
};

}  // namespace setup
