#include "platform/ui/qt/windows_look.h"
#include "platform/ui/qt/ui_services.h"

#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/startup_window.h"
#include "platform/machine/process_token.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <cstdlib>
#include <stdexcept>

namespace platform::ui::qt {

namespace {
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Without XDG_RUNTIME_DIR (a session started by su, a CI job) Qt makes /tmp/runtime-<user> itself and says so
// on stderr at every start. Make or take that folder here, as Qt would: ours, a folder, 0700.
void EnsureRuntimeFolder() {
  if (EnvSet("XDG_RUNTIME_DIR")) return;
  const std::string folder = "/tmp/runtime-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0777) != 0700) {
    return;  // not a folder of ours: Qt decides (and says why)
  }
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}
}  // namespace

bool DisplayWanted(bool silent) {
  if (silent) return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM");
}

void EnsureApplication(const char* name) {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      throw std::runtime_error("a Qt application without widgets already exists");
    return;
  }
  // QApplication keeps references to argc and argv for its lifetime: they live as long as the process.
  static int argc = 1;
  static std::string programName = name;
  static char* argv[] = {programName.data(), nullptr};
  EnsureRuntimeFolder();
  // The Flash control's web engine, loaded later on demand, draws through contexts shared from the start.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  QCoreApplication::setApplicationName(QString::fromUtf8(name));
  QApplication::setQuitOnLastWindowClosed(false);
  // Windows 7's look, drawn by us, and one font for every window and box.
  QApplication::setStyle(new WindowsLook);
  QApplication::setFont(WindowsFont());
  // The program's first window takes the state its parent started it with.
  ArmStartupWindowState(platform::machine::startupShowWindow());
}

UiServices MakeUiServices(const UiOptions& options) {
  UiServices s;
  if (!DisplayWanted(options.silent)) {
    s.message_boxes = std::make_unique<RecordingMessageBoxService>();
    s.folder_picker = std::make_unique<RecordingFolderPicker>();
    s.clipboard = std::make_unique<RecordingClipboard>();
    s.beeper = std::make_unique<RecordingBeeper>();
    return s;
  }
  EnsureApplication();
  s.screen = true;
  s.message_boxes = std::make_unique<QtMessageBoxService>(options.owner);
  s.folder_picker = std::make_unique<QtFolderPicker>(options.owner);
  s.clipboard = std::make_unique<QtClipboard>();
  s.beeper = std::make_unique<QtBeeper>();
  if (options.dispatcher) s.loop = std::make_unique<QtEventLoop>(*options.dispatcher);
  return s;
}

void SaveScreenshotIfAsked(QWidget& window, std::string_view name) {
  const char* folder = std::getenv("QEL_SCREENSHOTS");
  if (!folder || !*folder) return;
  static std::atomic<int> shots{0};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char number[16];
  std::snprintf(number, sizeof number, "%03d-", ++shots);
  const std::filesystem::path file = std::filesystem::path(folder) / (number + std::string(name) + ".png");
  window.grab().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace platform::ui::qt
