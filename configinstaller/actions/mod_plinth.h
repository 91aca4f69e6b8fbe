// modPlinth: the program entry with its action table, and the actions it calls. One action per run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "configinstaller/actions/run_context.h"
#include "platform/xml/dom.h"

namespace configinstaller::modPlinth {

// Runs the action the command line names (the text after the program name; elements cut at ","), shows any
// error that reaches it in the error dialog, and closes the status window. When the error dialog itself
// fails, the original error and the dialog's failure are written to `fallback`.
void Main(RunContext& context, std::string_view commandLine, std::ostream& fallback);

// The text after the program name of a raw command line (as GetCommandLine gives it), as CommandLineToArgv
// finds the name: a quoted name ends at its closing quote, a plain one at the first blank; the blanks after the
// name are dropped.
std::string CommandText(std::string_view rawCommandLine);
// The command line cut at every ",".
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Overwrites with "*" the characters of command-line element `index` in the program's arguments (argv[1] on,
// joined by blanks), so that a password does not stay readable in the process's command line.
void WipeCommandLineElement(int argc, char** argv, size_t index);

// The database login actions and their helpers.
void SQLLogin(RunContext& context);
void CNString(RunContext& context);
void CNStringOracle(RunContext& context);
// Opens and closes one connection; on failure the error's description goes to sError and the result is false.
bool TestConnection(std::string_view sCNString, std::string& sError);
// One value of the application's stored SQL Server connection string (always unscrambled).
std::string GetCNStringValue(std::string_view sAppName, std::string_view sValueType);

// The XML actions.
void AppendXML(std::string FromFile, std::string ToFile, std::string FromFileQuery, std::string ToFileQry,
               std::string sFromKeyQry, std::string sToKeyQry);
void RemoveXML(std::string FromFile, std::string ToFile, std::string FromFileQuery, std::string ToFileQry,
               std::string sFromKeyQry, std::string sToKeyQry);

// The SQL batch action.
void RunSQLBatch(RunContext& context, std::string_view sFileName);

// The command batch and the web-service actions (external_process.h).
bool ExecuteCommand(std::string_view sCommand);
void StopIIS(RunContext& context);
void StartIIS(RunContext& context);

// The component-services actions (component_actions.cpp) and what they share with the web-server actions.
std::string InstallDir(RunContext& context);
platform::xml::Node GetConfigurationDoc(RunContext& context);
void ConfigureMTS(RunContext& context);
void RemoveMTS(RunContext& context);
void ConfigureIIS(RunContext& context);
void RemoveIIS(RunContext& context);

// The administrator account actions (admin_user.h).
void CheckAdminUser(RunContext& context);
void CreateAdminUser(RunContext& context, std::string_view sLogin);

// The database installer action (sql_installer.h).
void RunSQLInstaller(RunContext& context, std::string_view sAppName);

}  // namespace configinstaller::modPlinth
