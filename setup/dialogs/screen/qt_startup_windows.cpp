#include "setup/dialogs/screen/qt_startup_windows.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/ui_services.h"
#include "setup/dialogs/screen/setup_logo.h"
#include "setup/forms/form_pictures.h"

namespace setup {

namespace pm = platform::machine;
namespace forms = platform::ui::forms;
namespace qt = platform::ui::qt;

namespace {

constexpr char kWizard[] = "Quillon Wizard";
constexpr char kPreparing[] =
    "Quillon is preparing the Quillon Wizard which will install this application. Please wait.";

// TSetupInit as designed.
constexpr char kSetupInitDesign[] =
    "object SetupInit: TForm\r\n"
    "  BorderStyle = bsSingle\r\n  BorderIcons = []\r\n  Caption = 'Quillon Wizard'\r\n"
    "  ClientHeight = 89\r\n  ClientWidth = 369\r\n  Font.Name = 'Tahoma'\r\n  Font.Height = -11\r\n"
    "  GlassFrame.Enabled = True\r\n  GlassFrame.SheetOfGlass = True\r\n"
    "  object Image1: TImage\r\n    Left = 16\r\n    Top = 16\r\n    Width = 32\r\n    Height = 32\r\n"
    "    AutoSize = True\r\n    Visible = False\r\n  end\r\n"
    "  object Image2: TImage\r\n    Left = 16\r\n    Top = 16\r\n    Width = 32\r\n    Height = 32\r\n"
    "    AutoSize = True\r\n    Visible = False\r\n  end\r\n"
    "  object GlowLabel1: TGlowLabel\r\n    Left = 50\r\n    Top = 10\r\n    Width = 309\r\n    Height = 45\r\n"
    "    AutoSize = False\r\n    Glow = True\r\n    GlowSize = 10\r\n    WordWrap = True\r\n    Visible = False\r\n"
    "    Caption = 'Quillon is preparing the Quillon Wizard which will install this application. Please wait.'\r\n"
    "  end\r\n"
    "  object Label1: TLabel\r\n    Left = 56\r\n    Top = 16\r\n    Width = 297\r\n    Height = 33\r\n"
    "    AutoSize = False\r\n    WordWrap = True\r\n    Visible = False\r\n"
    "    Caption = 'Quillon is preparing the Quillon Wizard which will install this application. Please wait.'\r\n"
    "  end\r\n"
    "  object ProgressBar: TProgressBar\r\n    Left = 16\r\n    Top = 56\r\n    Width = 337\r\n    Height = 17\r\n"
    "  end\r\n"
    "end\r\n";

}  // namespace

bool WriteSetupLogo(const std::string& file_name) {
  // Through the machine root's writer: a link planted at the name is never followed.
  const int fd = pm::openWindowsFileInRoot(file_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written =
      pm::writeAllBytes(fd, std::string_view(reinterpret_cast<const char*>(kSetupLogoPng), sizeof kSetupLogoPng));
  return ::close(fd) == 0 && written;
}

SetupInitForm::SetupInitForm(std::function<std::string(std::string_view)> message)
    : message_(std::move(message)), loaded_(forms::load_form(forms::parse_text_form(kSetupInitDesign))) {}

forms::Component& SetupInitForm::Control(const char* name) { return *loaded_.form->find_component(name); }

void SetupInitForm::FormCreate(const std::string& support_folder) {
  logo_ = nullptr;
  const pm::Profile profile = pm::currentProfile();
  const bool xp_or_later = profile.os.major > 5 || (profile.os.major == 5 && profile.os.minor >= 1);
  static const forms::Picture icon256 = SetupIcon(256), icon16 = SetupIcon(16);
  Control("Image1").set_picture("Picture", icon256);
  Control("Image2").set_picture("Picture", icon16);
  Control("Image1").set_boolean("Visible", xp_or_later);
  Control("Image2").set_boolean("Visible", !xp_or_later);
  if (!xp_or_later) {
    Control("Label1").set_boolean("Visible", true);
    return;
  }
  Control("GlowLabel1").set_boolean("Visible", true);
  Control("Label1").set_boolean("Visible", false);
  Control("Image1").set_boolean("Visible", false);
  const forms::ClassInfo* png = forms::ClassRegistry::standard().find("TAeroPngImage");
  forms::Component& logo = Form().adopt(forms::create_component(*png, "AeroPngImage1", &Form(), nullptr));
  logo.set_parent(&Form());
  logo.set_integer("Left", 16);
  logo.set_integer("Top", 16);
  logo.set_boolean("AutoSize", true);
  logo_ = &logo;
  logo_file_ = support_folder + "quillon.png";
  WriteSetupLogo(logo_file_);
  ReloadLogo();
  logo.set_boolean("Visible", true);
}

void SetupInitForm::ReloadLogo() {
  if (!logo_) return;
  // A picture that does not decode shows nothing and fails nothing: start-up has no handler here.
  try {
    if (const auto host = pm::resolveWindowsPath(logo_file_)) logo_->set_picture("PngImage", forms::Picture::from_file(*host));
  } catch (const std::exception&) {
  }
}

void SetupInitForm::FormShow() {
  Form().set("Caption", message_(kWizard));
  Control("GlowLabel1").set("Caption", message_(kPreparing));
}

QtStartupWindows::QtStartupWindows(std::function<std::string(std::string_view)> message) : init_(std::move(message)) {}

QtStartupWindows::~QtStartupWindows() { Close(); }

QWidget* QtStartupWindows::PreparingWindow() const { return view_ ? view_->window() : nullptr; }

std::intptr_t QtStartupWindows::PreparingWindowHandle() const {
  QWidget* window = PreparingWindow();
  return window ? qt::HandleOfWindow(*window) : 0;
}

void QtStartupWindows::Show(const std::string& splash_bitmap, const std::string& support_folder) {
  const pm::Profile profile = pm::currentProfile();
  const int screen_width = static_cast<int>(profile.screenWidth), screen_height = static_cast<int>(profile.screenHeight);
  init_.FormCreate(support_folder);
  view_ = std::make_unique<qt::QtFormView>(init_.Form());
  std::optional<WindowRect> splash_at;
  const auto bitmap = pm::resolveWindowsPath(splash_bitmap);
  QPixmap picture;
  if (bitmap && std::filesystem::is_regular_file(*bitmap) && picture.load(QString::fromStdString(bitmap->string()))) {
    splash_ = std::make_unique<QLabel>();
    splash_->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash_->setWindowTitle("SetupSplash");
    splash_->setPixmap(picture);
    splash_->resize(picture.size());
    const WindowRect at = CentreOnScreen(screen_width, screen_height, picture.width(), picture.height());
    splash_->move(at.left, at.top);
    splash_->show();
    splash_->repaint();
    qt::SaveScreenshotIfAsked(*splash_, "SetupSplash");
    splash_at = at;
  }
  forms::Component& form = init_.Form();
  const WindowRect at = PlacePreparingWindow(screen_width, screen_height, splash_at,
                                             static_cast<int>(form.integer("Width")), static_cast<int>(form.integer("Height")));
  form.set_integer("Left", at.left);
  form.set_integer("Top", at.top);
  init_.FormShow();
  view_->window()->move(at.left, at.top);
  view_->show();
  Repaint();
}

void QtStartupWindows::ReloadLogo() {
  if (!view_ || !init_.Logo()) return;
  init_.ReloadLogo();
  Repaint();
}

void QtStartupWindows::StartProgress(int dialogs) {
  if (!view_) return;
  forms::Component& bar = init_.Control("ProgressBar");
  bar.set_integer("Min", 0);
  bar.set_integer("Max", dialogs);
  bar.set_integer("Position", 1);
  Repaint();
}

void QtStartupWindows::Advance() {
  if (!view_) return;
  forms::Component& bar = init_.Control("ProgressBar");
  bar.set_integer("Position", bar.integer("Position") + 1);
  Repaint();
}

void QtStartupWindows::Close() {
  if (view_) view_->hide();
  view_.reset();
  if (splash_) splash_->hide();
  splash_.reset();
}

void QtStartupWindows::Repaint() {
  // No event loop runs during start-up: paint now.
  if (view_) view_->window()->repaint();
  if (splash_ && splash_->isVisible()) splash_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<StartupWindows> MakeStartupWindows(std::function<std::string(std::string_view)> message) {
  if (!qt::DisplayWanted(engine::IsSilentMode())) return nullptr;
  qt::EnsureApplication();
  return std::make_unique<QtStartupWindows>(std::move(message));
}

}  // namespace setup
