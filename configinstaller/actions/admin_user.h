// The administrator account actions: CHECKADMINUSER counts the administrators of "RUDOWeb" without a password
// in the web platform's user database (CNString of "UserServices") and, when there is none, runs
// CREATEADMINUSER: frmCreateAdminUser asks for a network login, which the platform's procedure
// vessikwebservices.dbo.usp_CreateAdminUser makes an administrator.
#pragma once

#include "configinstaller/actions/plinth_form.h"

namespace configinstaller {

class frmCreateAdminUser : public PlinthForm {
 public:
  explicit frmCreateAdminUser(RunContext& context);
  // True after loading, after Cancel and after the close box; false after Create.
  bool mbCancel = true;

 private:
  void Form_Load();
  void cmdCreateAdminAccount_Click();
  void cmdCancel_Click();
};

}  // namespace configinstaller
