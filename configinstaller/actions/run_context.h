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

  // How many errors the error dialog showed in this run, those the user recovered from (a password typed
  // again after a failed login) included.
  int errorsShown = 0;
  // An error reached the entry (modPlinth.Main) unrecovered: the action failed or never ran. The exit code
  // tells the caller.
  bool failed = false;

  // The kept prompt answers of the COM+ configurator's prompts: empty at the start, never reset in the run.
  std::string gsPackageLogin;
  std::string gsPackagePassword;
  std::string gsRoleGroupOrUser;
  std::string gsPromptMessage;

  // The status window, made by the first status text of an action.
  std::unique_ptr<frmPlinth> statusWindow;
};

}  // namespace configinstaller
