// The message, tray and termination statements: "MessageBox", "MessageBalloon", "System Tray", "Terminate
// Install", "Terminate with Exit Code", "Reboot Computer", "Reboot and Resume", "Reboot and Login", "Terminate
// Program", and the window helpers that live with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The box style of MessageBox's icon code (0 information, 1 question, 2 warning, 3 error) and button code
// (0 Abort/Retry/Ignore, 1 OK, 2 OK/Cancel, 3 Retry/Cancel, 4 Yes/No, 5 Yes/No/Cancel); other codes add nothing.
unsigned MessageBoxStyle(int icon, int buttons);
// MessageBalloon's time-out in seconds: the number, 10 when it is none, kept within 10 to 30.
int BalloonSeconds(std::string_view timeout);
// Its icon code (0 information, 1 warning, 2 error) as Tray's balloon flag (bfInfo 1, bfWarning 2, bfError 3)
// and as TrayEx's info flag (niifInfo 1, niifWarning 3, niifError 0); other codes: bfNone, niifNone.
int BalloonFlagOfIcon(int icon);
int InfoFlagOfIcon(int icon);
// "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO" for IDOK ... IDNO; empty for any other answer.
std::string MessageBoxAnswerText(int answer);
// The resume entry's data: the program in double quotes, then a blank and the run's command line when it has one.
std::string ResumeCommandLine(std::string_view program, std::string_view command_line);
// Asks the machine to shut down or restart (EWX_* flags) with the shutdown privilege enabled; true when the
// request was taken.
bool ShutdownWindows(std::uint32_t flags);
// The first top-level window whose class name contains `class_part` and whose title contains `title_part` (an
// empty part matches every window; containment with case); with `close` it is asked to close. False when both
// parts are empty, when no window matches, and without a display.
bool FindTopWindow(std::string_view class_part, std::string_view title_part, bool close);

}  // namespace engine
