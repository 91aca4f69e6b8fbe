// The SQL batch runner: SQLBatch runs a script file batch by batch on one connection (batches cut at lines
// holding only "go"), reporting progress through its Status event and asking Yes/No after a failing batch; the
// progress window frmRunSQLBatch; the administrator login frmSQLAdminLogin that sets gsAdminCNString.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "configinstaller/actions/plinth_form.h"
#include "platform/ui/message_box.h"

namespace configinstaller {

// The pieces of a script: the text cut at every CR LF "go" CR LF (letter case ignored), scanning from the
// start, occurrences not overlapping. Pieces are returned as they stand (not trimmed).
std::vector<std::string_view> SplitSQLBatches(std::string_view text);
// A piece trimmed of spaces (only): the batch sent to the server; empty: skipped.
std::string_view TrimBatch(std::string_view piece);

class SQLBatch {
 public:
  using StatusHandler = std::function<void(int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg)>;

  explicit SQLBatch(platform::ui::MessageBoxService& boxes) : boxes_(boxes) {}

  // Runs the file; true when every piece was dealt with, false when the user chose to stop after an error.
  // lCommandTimeout 0: commands run without limit.
  bool ExecuteBatchFile(std::string_view sCNString, std::string_view sFileName, int32_t lCommandTimeout);

  StatusHandler Status;

 private:
  void RaiseStatus(int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg) {
    if (Status) Status(lSQL, lTotalSQL, sMsg);
  }
  platform::ui::MessageBoxService& boxes_;
};

class frmRunSQLBatch : public PlinthForm {
 public:
  explicit frmRunSQLBatch(RunContext& context);
  // Runs the file with this window as progress display, then unloads the window (also after an error).
  void RunBatch(std::string_view sCN, std::string_view sFile);

 private:
  void moSQLBatch_Status(int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg);
  std::unique_ptr<SQLBatch> moSQLBatch;
};

class frmSQLAdminLogin : public PlinthForm {
 public:
  explicit frmSQLAdminLogin(RunContext& context);

 private:
  void Form_Load();
  void optAuthenticationTypeNT_Click();
  void optAuthenticationTypeSQL_Click();
  void cmdContinue_Click();
  void cmdCancel_Click();
};

}  // namespace configinstaller
