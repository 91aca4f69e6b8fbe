// The start-up windows on a display: the splash shows "setup.bmp" in a borderless window; the preparing window
// is the form TSetupInit, a design of the control model shown by the Qt peers (logo, notice, progress bar).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/forms/form_loader.h"
#include "setup/dialogs/startup_windows.h"

class QLabel;
class QWidget;

namespace platform::ui::qt {
class QtFormView;
}

namespace setup {

// The preparing window's model: the design, and its FormCreate and FormShow handlers.
class SetupInitForm {
 public:
  // `message` gives the language's text of a built-in English message.
  explicit SetupInitForm(std::function<std::string(std::string_view)> message);
  platform::ui::forms::Component& Form() { return *loaded_.form; }
  platform::ui::forms::Component& Control(const char* name);
  // Picks the Windows XP look or the older one from the profile's version; on XP and later writes the logo into
  // the support folder as "quillon.png" and shows it in a PNG image made at run time.
  void FormCreate(const std::string& support_folder);
  void FormShow();  // caption and notice in the user's language
  void ReloadLogo();
  platform::ui::forms::Component* Logo() const { return logo_; }

 private:
  std::function<std::string(std::string_view)> message_;
  platform::ui::forms::LoadedForm loaded_;
  platform::ui::forms::Component* logo_ = nullptr;
  std::string logo_file_;  // Windows path
};

// Writes the engine's logo into a new file (a Windows path); false when it cannot be written.
bool WriteSetupLogo(const std::string& file_name);

class QtStartupWindows : public StartupWindows {
 public:
  explicit QtStartupWindows(std::function<std::string(std::string_view)> message);
  ~QtStartupWindows() override;
  void Show(const std::string& splash_bitmap, const std::string& support_folder) override;
  void ReloadLogo() override;
  void StartProgress(int dialogs) override;
  void Advance() override;
  void Close() override;
  std::intptr_t PreparingWindowHandle() const override;

  // For tests: the windows as placed.
  SetupInitForm& Preparing() { return init_; }
  QWidget* PreparingWindow() const;
  QLabel* Splash() const { return splash_.get(); }

 private:
  void Repaint();
  SetupInitForm init_;
  std::unique_ptr<platform::ui::qt::QtFormView> view_;
  std::unique_ptr<QLabel> splash_;
};

// The start-up windows of qelstub: Qt windows when a display is wanted, none otherwise.
std::unique_ptr<StartupWindows> MakeStartupWindows(std::function<std::string(std::string_view)> message);

}  // namespace setup
