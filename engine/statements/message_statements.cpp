// "MessageBox", "MessageBalloon", "System Tray", "Terminate Install", "Terminate with Exit Code" and the three
// reboot statements: the user asked and told outside the wizard, and the ways a setup ends.
#include "engine/statements/message_statements.h"

#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/text/number_text.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/message_box.h"
#include "platform/ui/top_windows.h"

namespace engine {

namespace pm = platform::machine;
namespace ui = platform::ui;

namespace {

std::string Localized(ScriptRun& run, const Statement& statement, std::size_t p) {
  std::string value = run.Parameter(p);
  if (!run.context.CurrentLanguage.empty()) value = run.context.model.LocalizeParameterValue(value, statement.key, p);
  return ExpandScriptVariables(value);
}

void ShowMessageBox(ScriptRun& run, const Statement& statement) {
  const std::string caption = Localized(run, statement, 1);
  const std::string text = Localized(run, statement, 2);
  // The codes are numbers as written; one that is not a number fails the statement, also when silent.
  const unsigned style = MessageBoxStyle(platform::text::StrToInt(run.Parameter(3)),
                                         platform::text::StrToInt(run.Parameter(4)));
  if (IsSilentMode()) return;
  SetTaskbarProgressState(true, style == (ui::MB_ICONERROR | ui::MB_OK), false);
  ui::MessageBoxService& boxes = run.context.message_boxes();
  const std::intptr_t owner = run.context.WizardWindowHandle;
  int answer = ui::ShowAnsiMessageBox(boxes, text, caption, style, owner);
  // The wizard's window may be gone (a dialog freed after it was shown): the box then stands on its own.
  if (answer == 0 && owner != 0) answer = ui::ShowAnsiMessageBox(boxes, text, caption, style);
  SetTaskbarProgressState(false, false, false);
  StoreResult(run.Parameter(5), MessageBoxAnswerText(answer), run.CurrentCommand + " Action");
}

void MessageBalloon(ScriptRun& run, const Statement& statement) {
  const std::string title = Localized(run, statement, 1);
  const std::string text = Localized(run, statement, 2);
  const int icon = platform::text::StrToInt(run.Parameter(3));
  const int seconds = BalloonSeconds(run.Parameter(4));
  if (IsSilentMode()) return;
  WizardTray& tray = run.context.wizard_tray();
  tray.SetTrayBalloon(title, text, BalloonFlagOfIcon(icon), seconds * 1000);
  tray.SetTrayVisible(true);
  tray.SetTrayHint(GetScriptVariable("TITLE"));
  SetTaskbarProgressState(true, false, false);  // paused until Win7Timer ends it
  tray.StartWin7Timer(static_cast<std::uint32_t>(tray.TrayBalloonTimeout()));
  if (IsWin2000OrMeOrLater())
    tray.ShowTrayBalloon();
  else
    tray.ShowTrayExBalloon(title, text, seconds * 1000, InfoFlagOfIcon(icon));
}

void SystemTray(ScriptRun& run, const Statement&) {
  WizardTray& tray = run.context.wizard_tray();
  auto show_icon = [&] {
    tray.SetTrayHint(GetScriptVariable("TITLE"));
    tray.SetTrayVisible(true);
    SetTaskbarOverlay(true, false);
  };
  const bool silent = IsSilentMode();
  if (run.Parameter(1) == "TRUE") {
    if (!silent) show_icon();
    tray.HideWizardToTray();
  }
  if (run.Parameter(2) == "TRUE" && !silent) show_icon();
  if (run.Parameter(3) == "TRUE") tray.RestoreWizardFromTray();
  if (run.Parameter(4) == "TRUE") {
    try {
      tray.SetTrayVisible(false);
    } catch (const std::exception&) {
    }
    SetTaskbarOverlay(false, false);
    tray.RestoreWizardFromTray();
  }
}

void TerminateInstall(ScriptRun& run, const Statement&) { run.EndRequested = true; }

void TerminateWithExitCode(ScriptRun& run, const Statement&) {
  run.context.ExitCode = platform::text::StrToIntDef(ExpandScriptVariables(run.Parameter(1)), 0);
  run.context.ExitCodeSetByScript = true;
  run.EndRequested = true;
}

void RebootComputer(ScriptRun& run, const Statement&) {
  ShutdownWindows(pm::kEwxReboot);
  run.EndRequested = true;
}

// Registers the setup to start again after the restart (RunOnce) or at every log-on (Run); registry errors are
// ignored.
void WriteResumeEntry(EngineContext& context, bool once) {
  const std::string value = ResumeCommandLine(context.startup.self_extractor_path.empty()
                                                  ? context.startup.program_path
                                                  : context.startup.self_extractor_path,
                                              context.startup.command_line_tail);
  const std::string& code = context.script.product_code;
  const std::string name = code.size() > 1 ? code.substr(1, 8) : std::string();
  const pm::HKEY root = ScriptTextToBool(GetScriptVariable("ALLUSERS")) ? pm::HKEY_LOCAL_MACHINE
                                                                         : pm::HKEY_CURRENT_USER;
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(root, once ? pm::kRunOnceKey : pm::kRunKey, 0, pm::kKeyWrite, &key) != pm::kErrorSuccess)
    return;
  pm::RegSetValueEx(key, name, pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                    static_cast<std::uint32_t>(value.size() + 1));
  pm::RegCloseKey(key);
}

// Asks the program whose top-level window matches to close, ten times without waiting (a window that has not
// closed yet is found and asked again).
void TerminateProgram(ScriptRun& run, const Statement&) {
  const std::string title_part = ExpandPathVariables(run.Parameter(1));
  const std::string class_part = ExpandPathVariables(run.Parameter(2));
  for (int i = 0; i < 10; ++i) FindTopWindow(class_part, title_part, true);
}

void RebootAndResume(ScriptRun& run, const Statement&) {
  WriteResumeEntry(run.context, true);
  ShutdownWindows(pm::kEwxReboot);
  run.EndRequested = true;
}

void RebootAndLogin(ScriptRun& run, const Statement&) {
  WriteResumeEntry(run.context, false);
  ShutdownWindows(pm::kEwxReboot);
  run.EndRequested = true;
}

}  // namespace

unsigned MessageBoxStyle(int icon, int buttons) {
  unsigned style = 0;
  switch (icon) {
    case 0: style = ui::MB_ICONINFORMATION; break;
    case 1: style = ui::MB_ICONQUESTION; break;
    case 2: style = ui::MB_ICONWARNING; break;
    case 3: style = ui::MB_ICONERROR; break;
    default: break;
  }
  switch (buttons) {
    case 0: return style | ui::MB_ABORTRETRYIGNORE;
    case 1: return style | ui::MB_OK;
    case 2: return style | ui::MB_OKCANCEL;
    case 3: return style | ui::MB_RETRYCANCEL;
    case 4: return style | ui::MB_YESNO;
    case 5: return style | ui::MB_YESNOCANCEL;
    default: return style;
  }
}

int BalloonSeconds(std::string_view timeout) {
  const int seconds = platform::text::StrToIntDef(timeout, 10);
  return seconds < 10 ? 10 : seconds > 30 ? 30 : seconds;
}

int BalloonFlagOfIcon(int icon) { return icon >= 0 && icon <= 2 ? icon + 1 : 0; }

int InfoFlagOfIcon(int icon) {
  switch (icon) {
    case 0: return 1;  // niifInfo
    case 1: return 3;  // niifWarning
    case 2: return 0;  // niifError
    default: return 2;  // niifNone
  }
}

std::string MessageBoxAnswerText(int answer) {
  switch (answer) {
    case ui::IDOK: return "OK";
    case ui::IDCANCEL: return "CANCEL";
    case ui::IDABORT: return "ABORT";
    case ui::IDRETRY: return "RETRY";
    case ui::IDIGNORE: return "IGNORE";
    case ui::IDYES: return "YES";
    case ui::IDNO: return "NO";
    default: return {};
  }
}

std::string ResumeCommandLine(std::string_view program, std::string_view command_line) {
  std::string line = "\"" + std::string(program) + "\"";
  if (!command_line.empty()) line += " " + std::string(command_line);
  return line;
}

bool ShutdownWindows(std::uint32_t flags) {
  EnablePrivilege("SeShutdownPrivilege", true);
  return pm::ExitWindowsEx(flags, 0);
}

bool FindTopWindow(std::string_view class_part, std::string_view title_part, bool close) {
  if (class_part.empty() && title_part.empty()) return false;
  for (const ui::TopWindow& window : ui::ListTopWindows()) {
    const std::string class_name = platform::text::Utf8ToAnsi(window.className);
    const std::string title = platform::text::Utf8ToAnsi(window.title);
    if (!class_part.empty() && class_name.find(class_part) == std::string::npos) continue;
    if (!title_part.empty() && title.find(title_part) == std::string::npos) continue;
    if (close) ui::CloseTopWindow(window.id);
    return true;
  }
  return false;
}

void RegisterMessageStatements(StatementRegistry& registry) {
  registry.Register("Terminate Program", TerminateProgram);
  registry.Register("MessageBox", ShowMessageBox);
  registry.Register("MessageBalloon", MessageBalloon);
  registry.Register("System Tray", SystemTray);
  registry.Register("Terminate Install", TerminateInstall);
  registry.Register("Terminate with Exit Code", TerminateWithExitCode);
  registry.Register("Reboot Computer", RebootComputer);
  registry.Register("Reboot and Resume", RebootAndResume);
  registry.Register("Reboot and Login", RebootAndLogin);
}

}  // namespace engine
