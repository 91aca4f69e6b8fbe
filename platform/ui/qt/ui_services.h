// Chooses between the screen and headless services. A QApplication (and any other Qt object) exists only when
// a display is wanted: not silent, and one of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not empty.
// Otherwise the services are the recorders of platform/ui and this library, and nothing of Qt is created.
#pragma once

#include <memory>
#include <string_view>

class QWidget;

#include "platform/ui/desktop_services.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/folder_picker.h"
#include "platform/ui/qt/qt_dialogs.h"

namespace platform::ui::qt {

struct UiOptions {
  bool silent = false;
  OwnerWindow owner;               // the window that owns boxes and pickers (screen services only)
  Dispatcher* dispatcher = nullptr;  // screen services: also join this dispatcher to Qt's loop
};

struct UiServices {
  bool screen = false;  // true: Qt services and a QApplication; false: headless recorders
  std::unique_ptr<MessageBoxService> message_boxes;
  std::unique_ptr<FolderPicker> folder_picker;
  std::unique_ptr<ClipboardService> clipboard;  // Qt's clipboard, or RecordingClipboard
  std::unique_ptr<BeepService> beeper;          // QApplication::beep, or RecordingBeeper
  std::unique_ptr<QtEventLoop> loop;  // screen services with a dispatcher; destroy it before the dispatcher
};

// True when the environment names a display and the run is not silent.
bool DisplayWanted(bool silent);
// Creates the process's QApplication once, on the calling thread (the main thread); later calls keep it. Qt ends the process when the display named cannot be opened.
// `name` is the application's name (argv[0] of Qt, the windows' class and the name Qt reports).
void EnsureApplication(const char* name = "qelstub");
UiServices MakeUiServices(const UiOptions& options = {});

// When the environment variable QEL_SCREENSHOTS names a folder, saves a picture of the window there as
// "NNN-<name>.png" (NNN counts the pictures of the process from 001): every window calls it when shown, so a
// run on a display can be looked at afterwards. Failures are ignored.
void SaveScreenshotIfAsked(QWidget& window, std::string_view name);

}  // namespace platform::ui::qt
