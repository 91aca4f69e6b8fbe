// ExternalProcess: starts a program (a batch file through the machine's cmd.exe) and waits for its end on a
// process handle with SYNCHRONIZE access, here a pidfd; and modPlinth.ExecuteCommand, which runs one command
// line through the batch file C:\InstallTempCommand.bat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/machine/process.h"

namespace configinstaller {

class ExternalProcess {
 public:
  ExternalProcess() = default;
  ~ExternalProcess();
  ExternalProcess(const ExternalProcess&) = delete;
  ExternalProcess& operator=(const ExternalProcess&) = delete;

  // Starts the command line (window style eShow: 0 hidden; nothing is shown here either way) and opens the
  // process. A program that cannot start raises the system's error; a handle that cannot be opened stays 0.
  void StartProcess(std::string_view sFileName, int32_t eShow);
  // True when the process ended (or was abandoned) within lMilliseconds (-1: no limit), false on a time-out.
  bool Wait(int32_t lMilliseconds);

  // 0 when none (the descriptor plus one otherwise, so that 0 stays "none").
  int ProcessHandle() const { return handle_ + 1; }
  uint32_t ProcessId() const { return id_; }

 private:
  void CloseHandle();
  std::unique_ptr<platform::machine::Process> process_;
  int handle_ = -1;
  uint32_t id_ = 0;
};

}  // namespace configinstaller
