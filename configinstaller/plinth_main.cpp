// Plinth: the configuration installer. Performs the one action its command line names (the raw text after the
// program name, elements cut at ","), shows errors in its error dialog and ends with exit code 0, or 1 when an error
// ended the action (one the user recovered from, as a mistyped password typed again, does not count). Dialogs are on screen (Qt) when a display is named; otherwise, or with an answer
// script, they are driven by the UI answer script that QEL_UI_ANSWERS names and listed in a transcript on
// stderr. QEL_UI_SCREENSHOTS names a folder for a PNG of every form shown on screen.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine/machine_root.h"
#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/status_window.h"
#include "platform/com/error.h"
#include "platform/machine/process_token.h"
#include "platform/machine/version_note.h"
#include "platform/text/usage.h"
#include "platform/ui/forms/answer_script.h"
#include "platform/ui/qt/ui_services.h"

QEL_VERSION_NOTE(1, 0, 0, 0);


// No action is spelled "--help" or "-h", so Plinth answers them, alone on its command line, with its usage.
constexpr char kUsage[] =
    "usage: Plinth ACTION[, ARGUMENT]...\n"
    "One configuration action per run: SQLLogin, CNString, CNStringOR, RunSQLBatch, AppendXML, RemoveXML,\n"
    "SQLInstaller, CheckAdminUser, CreateAdminUser, ConfigureMTS, RemoveMTS, ConfigureIIS, RemoveIIS, StopIIS, StartIIS.\n";

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // It works on a machine that `machine init` laid out, and never makes one in a missing folder.
  if (const std::string problem = platform::machine::machineRootProblem(platform::machine::machineRoot());
      !problem.empty()) {
    std::fprintf(stderr, "Plinth: %s\n", problem.c_str());
    return 1;
  }
  platform::com::ErrorSourceScope project("Plinth");
  // The raw command line a program of the machine started this one with (cmd.exe, a shortcut, "Run Program"),
  // quotes and blanks as written; started from a host shell, the arguments joined by blanks.
  std::string commandLine;
  if (const auto& raw = platform::machine::startupCommandLine()) {
    commandLine = configinstaller::modPlinth::CommandText(*raw);
  } else {
    for (int a = 1; a < argc; ++a) {
      if (a > 1) commandLine += ' ';
      commandLine += argv[a];
    }
  }
  {
    auto el = configinstaller::modPlinth::SplitCommandLine(commandLine);
    const std::string keyword = configinstaller::UpperAscii(el[0]);
    if ((keyword == "SQLLOGIN" || keyword == "CNSTRING" || keyword == "CNSTRINGOR") && el.size() > 4)
      configinstaller::modPlinth::WipeCommandLineElement(argc, argv, 4);
  }

  std::optional<platform::ui::forms::AnswerScript> script;
  try {
    script = platform::ui::forms::AnswerScript::fromEnvironment("QEL_UI_ANSWERS");
  } catch (const std::exception& e) {
    std::cerr << "Plinth: " << e.what() << "\n";
    return 1;
  }
  const char* shots = std::getenv("QEL_UI_SCREENSHOTS");

  std::unique_ptr<configinstaller::FormHost> host;
  if (platform::ui::qt::DisplayWanted(false)) {
    host = std::make_unique<configinstaller::QtHost>(std::move(script), &std::cerr, shots ? shots : "");
  } else {
    host = std::make_unique<configinstaller::HeadlessHost>(script ? std::move(*script)
                                                                  : platform::ui::forms::AnswerScript(),
                                                           &std::cerr);
  }
  int exitCode = 0;
  {
    configinstaller::RunContext context(*host);
    try {
      configinstaller::modPlinth::Main(context, commandLine, std::cerr);
    } catch (const std::exception& e) {
      // A fault outside the error chain (an answer script naming a control that is not there).
      std::cerr << "Plinth: " << e.what() << "\n";
      context.failed = true;
    }
    exitCode = context.failed ? 1 : 0;
    context.statusWindow.reset();
  }
  host.reset();
  return exitCode;
}
