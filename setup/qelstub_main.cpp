// qelstub: the setup engine program. It runs the setup script appended to its own file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/msi/engine_log.h"
#include "actions/services/iis_sites.h"
#include "actions/services/system_info.h"
#include "engine/engine_context.h"
#include "engine/plugins/plugin_host.h"
#include "engine/plugins/plugin_runner.h"
#include "engine/state/bootstrap.h"
#include "engine/structure_check.h"
#include "engine/variables/language_table.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/process_token.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/package_probe.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/usage.h"
#include "platform/ui/dispatcher.h"
#include "setup/dialogs/screen/qt_startup_windows.h"
#include "setup/console_cancel.h"
#include "setup/console_message_box.h"
#include "setup/dialogs/screen/wizard_ui.h"
#include "setup/administration_adapter.h"
#include "setup/appended_data.h"
#include "setup/iis_adapter.h"
#include "setup/registration_adapter.h"
#include "setup/msi_installer_adapter.h"
#include "setup/native_engine_adapter.h"
#include "setup/web_media_adapter.h"
#include "setup/language_form.h"
#include "setup/dialogs/screen/qt_engine_forms.h"
#include "platform/machine/process_token.h"
#include "setup/program_body.h"
#include "platform/machine/program_launch.h"
#include "platform/text/string_utils.h"

namespace {

// The engine's log interface over the process-wide engine log.
class ProcessEngineLog : public engine::EngineLog {
 public:
  void WriteLog(std::string_view line) override { actions::WriteLog(line); }
};

std::filesystem::path OwnProgram(const char* argv0) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) path = std::filesystem::absolute(argv0, ec);
  return path;
}

}  // namespace

// No setup switch or preset is spelled "--help" or "-h" (switches are /s /qn /update /l= /p= /g= /m= and their
// '-' forms, presets hold '='), so the program answers them, alone on its command line, with its usage.
constexpr const char* kUsage =
    "usage: qelstub [/s | /qn] [/update] [/l=LOG] [/p=FOLDER] [/g=FILE] [/m=FILE] [NAME=VALUE]...\n"
    "A setup program is qelstub with a compiled script appended (qelc --program); it runs from a drive of the\n"
    "machine root ($QEL_MACHINE_ROOT) with its resource archive <name>.res beside it.\n"
    "  /s, /qn        silent: no wizard, no message boxes\n"
    "  /update        quiet start (also /updatesetup)\n"
    "  /l=LOG         the engine log (a Windows path)\n"
    "  /p=FOLDER      the setup source folder; /g= group policy file; /m= self-extractor path\n"
    "  NAME=VALUE     presets a script variable\n";

static int RunProgram(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A setup runs on a machine that `machine init` laid out; it never makes one in a missing folder.
  if (const std::string problem = platform::machine::machineRootProblem(platform::machine::machineRoot());
      !problem.empty()) {
    std::fprintf(stderr, "qelstub: %s\n", problem.c_str());
    return setup::kExitException;
  }
  // Start-up of the system services, before anything runs: the per-user work folder and the registry view.
  actions::InitializeSystemInfo();
  platform::ui::Dispatcher dispatcher;
  setup::ConsoleCancel console_cancel(dispatcher);  // Ctrl+C cancels as the wizard's Cancel button does
  engine::EngineContext context;
  context.SetDispatcher(&dispatcher);
  // The wizard dialogs, message boxes and folder picker: on a display when one is wanted, else headless.
  setup::WizardDialogs& wizard =
      setup::InstallWizardUi(context, &dispatcher, std::make_unique<setup::ConsoleMessageBoxService>());
  context.SetLog(std::make_unique<ProcessEngineLog>());
  // What the programs it starts hidden print goes to the engine log, line by line, never to the terminal.
  platform::machine::SetHiddenOutputSink([](std::string_view, std::string_view output) {
    for (const std::string& line : platform::text::SplitLines(output)) actions::WriteLog(line);
  });
  context.SetStructureCheck(std::make_unique<engine::ScriptStructureCheck>());
  context.SetBootstrap(std::make_unique<engine::InstallerBootstrap>());
  // The engine's own forms (the retry questions, the language choice), on a display or answered headless.
  std::unique_ptr<setup::HeadlessEngineFormScreen> headless_forms;
  try {
    headless_forms = setup::MakeHeadlessEngineFormScreen(dispatcher);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qelstub: %s\n", error.what());
    return setup::kExitException;
  }
  std::shared_ptr<setup::EngineFormScreen> engine_forms =
      setup::MakeEngineFormScreen(dispatcher, std::move(headless_forms), setup::WizardOwner(context, wizard));
  auto language = std::make_unique<engine::FileLanguageService>();
  language->SetLanguageForm(setup::MakeLanguageForm(engine_forms, dispatcher));
  context.SetLanguage(std::move(language));
  // The installation services: until their adapters are installed here the defaults fail "Apply Changes" and
  // every native action, naming the missing service.
  context.SetWindowsInstaller(setup::MakeMsiInstaller());
  context.SetIis(setup::MakeIisService());
  context.SetAdministration(setup::MakeMachineAdministration());
  context.SetNativeEngine(setup::MakeNativeEngine());
  context.SetPlugins(std::make_unique<engine::PluginCommandRunner>());
  context.SetAppendedData(std::make_unique<setup::ElfAppendedData>());
  engine::plugins::SetPluginHost({OwnProgram(argv[0]), {engine::plugins::kPluginHostSwitch}});
  platform::msi::SetPackageProbeProgram(OwnProgram(argv[0]), {platform::msi::kPackageProbeSwitch});
  context.SetWebMedia(setup::MakeWebMedia(setup::MakeFormRetryForms(engine_forms, dispatcher)));
  setup::InstallIisHelperImages();
  context.SetRegistration(setup::MakeRegistrationServices());
  setup::InstallCarriedImages();
  context.log_path_sink = [](const std::string& path) { actions::engineLog().setPath(path); };

  setup::ProgramStart start;
  start.host_program = OwnProgram(argv[0]);
  start.startup_windows = [&context] {
    return setup::MakeStartupWindows([&context](std::string_view english) { return context.language().Message(english); });
  };
  for (int i = 1; i < argc; ++i) start.arguments.push_back(platform::text::Utf8ToAnsi(argv[i]));
  if (const auto& raw = platform::machine::startupCommandLine()) start.command_line = platform::text::Utf8ToAnsi(*raw);
  int code = setup::kExitException;
  try {
    code = setup::RunSetupProgram(start, context);
  } catch (const std::exception& error) {
    // A failure before the setup script is read (no temporary folder, no support folder): no box can be
    // captioned yet, so the reason goes to standard error.
    std::fprintf(stderr, "qelstub: %s\n", error.what());
  }
  actions::DeleteIISHelpers();  // the IIS 7 helpers this run wrote
  if (code == setup::kExitNotOnMachine) {
    // Name the command that gives the program's folder a drive letter.
    const char letter = platform::machine::currentFileNamespace()->drives().freeLetter();
    const std::string folder = start.host_program.parent_path().string();
    if (letter != '\0') {
      std::fprintf(stderr,
                   "qelstub: %s is not on a drive of the machine root; map its folder with \"machine drive add %c %s\"\n",
                   start.host_program.c_str(), letter, folder.c_str());
    } else {
      std::fprintf(stderr, "qelstub: %s is not on a drive of the machine root, and every drive letter is taken "
                           "(\"machine drive list\", \"machine drive remove LETTER\")\n",
                   start.host_program.c_str());
    }
  }
  return code;
}

// The whole 32-bit code reaches a parent of ours (ExitProcess); the run's objects are gone by then. Started with
// "--plugin-host FD", the program is the host process of one plug-in call of its own engine; started with
// "--msi-package-probe FILE", the probe that reads a package through before its installer opens it.
int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == engine::plugins::kPluginHostSwitch)
    return engine::plugins::RunPluginHost(std::atoi(argv[2]));
  if (argc == 3 && std::string_view(argv[1]) == platform::msi::kPackageProbeSwitch)
    std::_Exit(platform::msi::RunPackageProbe(argv[2]));
  platform::machine::ExitProcess(static_cast<uint32_t>(RunProgram(argc, argv)));
}
