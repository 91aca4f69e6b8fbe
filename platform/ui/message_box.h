// The message-box service: the one way the system shows a message box, with Windows' MB_* flags and ID* results.
// The headless recorder answers from a script in tests and headless runs; a Qt implementation shows real boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// Flags (MessageBox uType).
inline constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6;
// The class library's message dialog with five buttons (Yes, No, Cancel, No to All, Yes to All), which Windows'
// MessageBox lacks: a type of this layer, answered with IDYES, IDNO, IDCANCEL, IDNOTOALL or IDYESTOALL.
inline constexpr unsigned MB_YESNOCANCELTOALL = 0x7;
inline constexpr unsigned MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                          MB_ICONASTERISK = 0x40, MB_USERICON = 0x80;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND, MB_ICONSTOP = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION,
                          MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_HELP = 0x4000,
                          MB_NOFOCUS = 0x8000, MB_SETFOREGROUND = 0x10000, MB_DEFAULT_DESKTOP_ONLY = 0x20000,
                          MB_TOPMOST = 0x40000, MB_RIGHT = 0x80000, MB_RTLREADING = 0x100000,
                          MB_SERVICE_NOTIFICATION = 0x200000;
inline constexpr unsigned MB_TYPEMASK = 0xF, MB_ICONMASK = 0xF0, MB_DEFMASK = 0xF00, MB_MODEMASK = 0x3000,
                          MB_MISCMASK = 0xC000;

// Results.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
                     IDCLOSE = 8, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11, IDTIMEOUT = 32000;
// Results of MB_YESNOCANCELTOALL beyond Windows' own.
inline constexpr int IDNOTOALL = 12, IDYESTOALL = 13;

// The buttons of a box in their order on screen (from the MB_TYPEMASK bits; an unknown type shows OK).
std::vector<int> MessageBoxButtons(unsigned flags);
// The result of the default button (MB_DEFBUTTONn; one beyond the buttons falls back to the first).
int MessageBoxDefaultAnswer(unsigned flags);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows a modal box on the main thread (over the window the service itself takes as owner, when it has one)
  // and returns the ID* of the button chosen. Text and caption are UTF-8.
  virtual int show(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // Shows the box owned by the window `owner` (0: no owner at all). An owner that is not a window of this process
  // (IsWindow, window_handles.h) shows nothing and answers 0, as Windows' MessageBox fails for a window that no
  // longer exists. This default checks the owner and shows the box; services that place boxes over their owner
  // override it.
  virtual int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags);
};

// Shows a box whose text and caption are Windows-1252 (the setup engine's strings), owned by `owner` when it is
// not 0 (0 comes back when that window is gone).
int ShowAnsiMessageBox(MessageBoxService& service, std::string_view text, std::string_view caption, unsigned flags,
                       std::intptr_t owner = 0);

// Records every box and answers from a script: the queued answers first, then the default answer (the box's
// default button unless setDefaultAnswer chose a fixed one). A scripted answer that is not a button of the box
// is a fault of the test script and throws std::logic_error naming the box. A box whose owner is no window is
// recorded with the answer 0 and takes no scripted answer.
class RecordingMessageBoxService : public MessageBoxService {
 public:
  struct Shown {
    std::string text, caption;
    unsigned flags;
    int answer;
    std::intptr_t owner = 0;  // the window asked to own the box, 0 for none
  };

  int show(std::string_view text, std::string_view caption, unsigned flags) override;
  int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags) override;

  void queueAnswer(int id);
  void queueAnswers(std::initializer_list<int> ids);
  void setDefaultAnswer(std::optional<int> id);  // nullopt: the box's default button
  std::vector<Shown> shown() const;
  std::size_t pendingAnswers() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<int> script_;
  std::optional<int> defaultAnswer_;
  std::vector<Shown> shown_;
};

}  // namespace platform::ui
