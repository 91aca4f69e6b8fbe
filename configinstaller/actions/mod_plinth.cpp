#include "configinstaller/actions/mod_plinth.h"

#include <ostream>

#include "configinstaller/actions/error_dialog.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/status_window.h"

namespace configinstaller::modPlinth {

std::string CommandText(std::string_view raw) {
  size_t at = 0;
  if (!raw.empty() && raw[0] == '"') {
    const size_t quote = raw.find('"', 1);
    at = quote == std::string_view::npos ? raw.size() : quote + 1;
  } else {
    while (at < raw.size() && raw[at] != ' ' && raw[at] != '\t') ++at;
  }
  while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t')) ++at;
  return std::string(raw.substr(at));
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> elements;
  size_t start = 0;
  for (;;) {
    size_t comma = commandLine.find(',', start);
    elements.emplace_back(commandLine.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                    : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return elements;
}

void WipeCommandLineElement(int argc, char** argv, size_t index) {
  size_t element = 0;
  for (int a = 1; a < argc; ++a) {
    for (char* p = argv[a]; *p; ++p) {
      if (*p == ',') {
        ++element;
      } else if (element == index) {
        *p = '*';
      }
    }
  }
}

void Main(RunContext& context, std::string_view commandLine, std::ostream& fallback) {
  int label = 100;
  try {
    if (commandLine.empty()) RaisePlinthError("Need to pass an action!");
    label = 102;
    const std::vector<std::string> el = SplitCommandLine(commandLine);
    auto has = [&](size_t i) { return el.size() > i; };
    auto arg = [&](size_t i) { return has(i) ? TrimSpaces(el[i]) : std::string(); };
    if (has(1)) context.gsAppName = arg(1);
    const std::string keyword = UpperAscii(el[0]);
    const std::string whole(commandLine);
    label = 104;
    if (keyword == "SQLLOGIN" || keyword == "CNSTRING" || keyword == "CNSTRINGOR") {
      if (has(2)) context.gsServer = arg(2);
      if (has(3)) context.gsLogin = arg(3);
      if (has(4)) context.gsPassword = arg(4);
      if (has(5)) {
        context.gsDatabase = arg(5);
      } else if (keyword != "CNSTRINGOR") {
        context.gsDatabase = context.gsAppName;
      }
      label = 106;
      if (keyword == "SQLLOGIN") SQLLogin(context);
      else if (keyword == "CNSTRING") CNString(context);
      else CNStringOracle(context);
    } else if (keyword == "APPENDXML") {
      if (!has(6))
        RaisePlinthError("Invalid arguments for AppendXML (" + whole + ")\r\nFormat is AppendXML, FromFile, ToFile, "
                         "FromFileQuery, ToFileQry, sFromKeyQry, sToKeyQry");
      label = 108;
      AppendXML(arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else if (keyword == "REMOVEXML") {
      if (!has(6)) RaisePlinthError("Invalid arguments for RemoveXML (" + whole + ")");
      label = 110;
      RemoveXML(arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
    } else if (keyword == "RUNSQLBATCH") {
      if (!has(1))
        RaisePlinthError("Invalid arguments for RUNSQLBATCH (" + whole + ")\r\nFormat is RunSQLBatch, FileName");
      label = 112;
      RunSQLBatch(context, arg(1));
    } else if (keyword == "CONFIGUREIIS") {
      label = 130;
      ConfigureIIS(context);
    } else if (keyword == "REMOVEIIS") {
      label = 132;
      RemoveIIS(context);
    } else if (keyword == "STOPIIS") {
      label = 126;
      StopIIS(context);
    } else if (keyword == "STARTIIS") {
      label = 128;
      StartIIS(context);
    } else if (keyword == "CONFIGUREMTS") {
      label = 122;
      ConfigureMTS(context);
    } else if (keyword == "REMOVEMTS") {
      label = 124;
      RemoveMTS(context);
    } else if (keyword == "CHECKADMINUSER") {
      label = 118;
      CheckAdminUser(context);
    } else if (keyword == "CREATEADMINUSER") {
      label = 120;
      CreateAdminUser(context, "");
    } else if (keyword == "SQLINSTALLER") {
      if (!has(1))
        RaisePlinthError("Invalid arguments for SQLInstaller (" + whole + ")\r\nFormat is SQLInstaller, AppName");
      label = 114;
      RunSQLInstaller(context, arg(1));
    } else {
      RaisePlinthError("Invalid arguments: " + whole);
    }
  } catch (...) {
    context.failed = true;
    platform::com::ComError error = platform::com::currentError();
    platform::com::chainSource(error, "modPlinth.Main", platform::com::kBlankSeparator, std::to_string(label));
    try {
      modErr::ShowError(context, error);
    } catch (...) {
      const platform::com::ComError failure = platform::com::currentError();
      fallback << "Plinth: error " << error.number() << "\n  Source: " << error.source()
               << "\n  Description: " << error.description() << "\nThe error dialog failed: " << failure.number()
               << " " << failure.source() << " " << failure.description() << "\n";
      fallback.flush();
    }
  }
  modPlinth::CloseStatusWindow(context);
}

}  // namespace configinstaller::modPlinth
