// Qt implementations of the message-box and folder-picker services. Both are modal on the main thread and
// belong to the window that `owner` names when it gives one (the wizard dialog on screen).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/ui/message_box.h"
#include "platform/ui/qt/folder_picker.h"

class QWidget;

namespace platform::ui::qt {

using OwnerWindow = std::function<QWidget*()>;
// The window on screen of a window handle (platform/ui's window_handles.h), null when it has none.
using WindowOfHandle = std::function<QWidget*(std::intptr_t)>;

// Gives a window of ours a window handle (window_handles.h) for as long as it exists, the same one on every call;
// the handle is destroyed with the window. Boxes asked to be owned by that handle stand over the window.
// Main thread.
std::intptr_t HandleOfWindow(QWidget& window);
// The window HandleOfWindow gave `handle`, null for any other handle.
QWidget* WindowWithHandle(std::intptr_t handle);

// QMessageBox with the buttons of the MB_ type in Windows' order, the MB_ICON* icon, the MB_DEFBUTTONn default,
// Escape and the close button answering IDCANCEL when the box has a Cancel button (an OK-only box answers
// IDOK; Yes/No and Abort/Retry/Ignore boxes cannot be closed that way, as on Windows). MB_TOPMOST keeps it on
// top, MB_RIGHT aligns the text right. MB_HELP shows no extra button (Qt has no WM_HELP to send). `show` places
// the box over `owner`'s window; `showOwned` over the window of the handle: one that HandleOfWindow gave, else
// the one `windows` gives (the owner's window without that map), with no parent for handle 0, and answers 0 for
// a handle whose window is gone.
class QtMessageBoxService : public MessageBoxService {
 public:
  explicit QtMessageBoxService(OwnerWindow owner = {}, WindowOfHandle windows = {})
      : owner_(std::move(owner)), windows_(std::move(windows)) {}
  int show(std::string_view text, std::string_view caption, unsigned flags) override;
  int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags) override;

  // The text of a button on screen ("&Yes", "&Try Again"), for tests and translations.
  static QString buttonText(int id);

 private:
  int showOver(QWidget* parent, std::string_view text, std::string_view caption, unsigned flags);

  OwnerWindow owner_;
  WindowOfHandle windows_;
};

// A dialog with the folder tree of the emulated machine, OK and Cancel.
class QtFolderPicker : public FolderPicker {
 public:
  explicit QtFolderPicker(OwnerWindow owner = {}) : owner_(std::move(owner)) {}
  std::optional<std::string> browse(std::string_view title, std::string_view start) override;

 private:
  OwnerWindow owner_;
};

}  // namespace platform::ui::qt
