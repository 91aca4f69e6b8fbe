// The database login dialogs: frmSetDBLogin (SQL Server; the string is stored scrambled) and
// frmSetOracleDBlogin (Oracle; stored plain). Test opens a connection and says how it went; Ok stores the
// string as the application's CNString without testing it.
#pragma once

#include <string>

#include "configinstaller/actions/plinth_form.h"

namespace configinstaller {

class frmSetDBLogin : public PlinthForm {
 public:
  explicit frmSetDBLogin(RunContext& context);
  // The dialog's connection string: with the database of the run (gsDatabase) or with "Initial Catalog=;".
  std::string CNString(bool bIncludeDatabase) const;

 private:
  void Form_Load();
  void cmdTest_Click();
  void cmdOk_Click();
};

class frmSetOracleDBlogin : public PlinthForm {
 public:
  explicit frmSetOracleDBlogin(RunContext& context);
  // The MSDAORA string of the boxes; the argument has no effect.
  std::string CNString(bool bIncludeDatabase) const;

 private:
  void Form_Load();
  void cmdTest_Click();
  void cmdOk_Click();
};

// The Test button of both dialogs: the connection test and its message box.
void ShowConnectionTest(RunContext& context, const std::string& cnString);

}  // namespace configinstaller
