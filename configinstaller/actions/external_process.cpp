#include "configinstaller/actions/external_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/status_window.h"
#include "platform/com/error.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/root_file.h"
#include "platform/text/ansi_codepage.h"

namespace configinstaller {

namespace {

constexpr std::string_view kLineSeparator = " Line #: ";
constexpr const char* kBatchFile = "C:\\InstallTempCommand.bat";

[[noreturn]] void RaiseSystemError(uint32_t code) {
  throw platform::com::ComError(static_cast<int32_t>(code), modSys::SysGetErrorText(code));
}

bool IsBatchFile(std::string_view commandLine) {
  const auto argv = platform::machine::CommandLineToArgv(commandLine);
  if (argv.empty()) return false;
  const std::string program = UpperAscii(argv[0]);
  return program.size() > 4 &&
         (program.compare(program.size() - 4, 4, ".BAT") == 0 || program.compare(program.size() - 4, 4, ".CMD") == 0);
}

}  // namespace

ExternalProcess::~ExternalProcess() { CloseHandle(); }

void ExternalProcess::CloseHandle() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

void ExternalProcess::StartProcess(std::string_view sFileName, int32_t eShow) {
  int label = 100;
  platform::com::withErrorSource("ExternalProcess.StartProcess", kLineSeparator, label, [&] {
    CloseHandle();
    id_ = 0;
    label = 102;
    platform::machine::LaunchOptions options;
    options.showWindow = eShow;
    // Plinth has no console: a console program it starts hidden writes into a hidden console of its own, which
    // nobody reads.
    if (eShow == platform::machine::kSwHide) options.stdoutFile = options.stderrFile = "/dev/null";
    // A batch file runs in the machine's command interpreter, as the system's start of one does.
    process_ = IsBatchFile(sFileName)
                   ? platform::machine::Process::start("cmd.exe", {"/c", std::string(sFileName)}, options)
                   : platform::machine::Process::startCommandLine(sFileName, options);
    if (!process_) RaiseSystemError(platform::machine::GetLastError());
    id_ = static_cast<uint32_t>(process_->pid());
    label = 104;
    const long fd = ::syscall(SYS_pidfd_open, process_->pid(), 0);
    handle_ = fd < 0 ? -1 : static_cast<int>(fd);
  });
}

bool ExternalProcess::Wait(int32_t lMilliseconds) {
  int label = 100;
  return platform::com::withErrorSource("ExternalProcess.Wait", kLineSeparator, label, [&] {
    if (handle_ < 0) RaiseSystemError(6);  // ERROR_INVALID_HANDLE, as waiting on handle 0
    pollfd p{handle_, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, lMilliseconds < 0 ? -1 : lMilliseconds);
    } while (r < 0 && errno == EINTR);
    if (r < 0) RaiseSystemError(platform::machine::win32ErrorOfErrno(errno));
    if (r == 0) return false;
    if (process_) process_->wait(platform::machine::kInfinite);  // reaps it
    return true;
  });
}

namespace modPlinth {

bool ExecuteCommand(std::string_view sCommand) {
  int label = 100;
  return Procedure("modPlinth.ExecuteCommand", label, [&] {
    // Written beside its name and renamed in, mode 0600, never through a link at the name.
    const std::string host = HostPath(kBatchFile);
    const std::filesystem::path root = platform::machine::machineRoot();
    platform::machine::ReplaceOptions options;
    options.mode = 0600;
    options.root = &root;
    const std::string text = std::string(sCommand) + "\r\nExit";
    if (int e = platform::machine::replaceFileContents(host, platform::text::Utf8ToAnsi(text + "\r\n"), options))
      throw modFile::WriteTextFileError(kBatchFile, text, e, 102);
    label = 102;
    bool ended;
    {
      ExternalProcess process;
      process.StartProcess(kBatchFile, 0);
      label = 104;
      ended = process.Wait(-1);
    }
    label = 106;
    std::error_code ec;
    std::filesystem::remove(host, ec);
    return ended;
  });
}

void StopIIS(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.StopIIS", label, [&] {
    SetStatus(context, "Stopping World Wide Web Publishing Service...", "Stopping Services");
    label = 102;
    ExecuteCommand("net stop \"World Wide Web Publishing Service\"");
    label = 104;
    ExecuteCommand("net stop \"IIS Admin Service\"");
  });
}

void StartIIS(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.StartIIS", label, [&] {
    SetStatus(context, "Starting World Wide Web Publishing Service...", "Starting Services");
    label = 102;
    ExecuteCommand("net start \"IIS Admin Service\"");
    label = 104;
    ExecuteCommand("net start \"World Wide Web Publishing Service\"");
  });
}

}  // namespace modPlinth

}  // namespace configinstaller
