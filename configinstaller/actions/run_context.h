// The state of one run of Plinth: the run values that the entry sets from the command line and the actions
// read, the administrator connection string of the administrator login, and the services the dialogs use.
#pragma once

#include <memory>
#include <string>

#include "configinstaller/actions/plinth_form.h"

namespace configinstaller {

class frmPlinth;

struct RunContext {
  explicit RunContext(FormHost& host);
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  FormHost& host;

  // Run values (modPlinth): set once by the entry.
  std::string gsAppName;
  std::string gsServer;
  std::string gsLogin;
  std::string gsPassword;
  std::string gsDatabase;
  // Set by the administrator login when its test passed; empty means cancelled.
  std::string gsAdminCNString;

  // How many errors the error dialog showed in this run (the exit code tells the caller whether any did).
  int errorsShown = 0;

  // The kept prompt answers of the COM+ configurator's prompts: empty at the start, never reset in the run.
  std::string gsPackageLogin;
  std::string gsPackagePassword;
  std::string gsRoleGroupOrUser;
  std::string gsPromptMessage;

  // The status window, made by the first status text of an action.
  std::unique_ptr<frmPlinth> statusWindow;
};

}  // namespace configinstaller
