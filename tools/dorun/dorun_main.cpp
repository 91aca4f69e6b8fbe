// dorun: runs a named command of an application's SQL catalog from an XML request on the current machine root
// (QEL_MACHINE_ROOT), as the data objects run it, and prints the XML it gives back.
//
//   dorun setup SERVER-FOLDER [CONFIG-FOLDER]        fixture database + Tessaly and TessalySIDPERS configured
//   dorun read APPLICATION COMMAND PATH [REQUEST]    the rowset document of the command's first result
//   dorun sets APPLICATION COMMAND PATH [REQUEST]    one rowset document per result set
//   dorun write APPLICATION COMMAND PATH [REQUEST]   the request after one run per selected node
//
// REQUEST is XML text when it begins with "<", "-" for standard input, otherwise a file; none is an empty request.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/fixture_database.h"
#include "dataobjects/mod_mts_app_do.h"
#include "platform/com/error.h"
#include "platform/text/usage.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: dorun setup SERVER-FOLDER [CONFIG-FOLDER]\n"
    "       dorun read|sets|write APPLICATION COMMAND PATH [REQUEST]\n"
    "REQUEST: XML text (beginning with '<'), '-' for standard input, or a file name.\n";

std::string readAll(std::istream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string requestText(const std::string& arg) {
  if (arg.empty() || arg.front() == '<') return arg;
  if (arg == "-") return readAll(std::cin);
  std::ifstream in(arg, std::ios::binary);
  if (!in) throw platform::com::ComError(platform::com::vb::kFileNotFound, "Cannot read the request file " + arg);
  return readAll(in);
}

int run(const std::vector<std::string>& args) {
  using namespace dataobjects;
  const std::string& verb = args[0];
  if (verb == "setup" && (args.size() == 2 || args.size() == 3)) {
    fs::path server = args[1];
    fs::path config = args.size() == 3 ? fs::path(args[2]) : server / "config";
    if (!fs::exists(server / "tessaly.db")) fixture::CreateDatabase(server);
    fixture::ConfigureApplications(server, config);
    std::cout << "Tessaly and TessalySIDPERS use " << fs::absolute(server).string() << "\n";
    return 0;
  }
  if ((verb == "read" || verb == "sets" || verb == "write") && (args.size() == 4 || args.size() == 5)) {
    const std::string request = requestText(args.size() == 5 ? args[4] : "");
    if (verb == "read") {
      std::cout << modMTSAppDO::LoadAndOpenXML(nullptr, args[1], request, args[2], args[3], "");
    } else if (verb == "sets") {
      modMTSAppDO::ActiveRecordset rs = modMTSAppDO::LoadAndOpenRS(nullptr, args[1], request, args[2], args[3]);
      do std::cout << modMTSAppDO::ConvertRSToXML(*rs.recordset).xml();
      while (rs.recordset->NextRecordset());
    } else {
      std::cout << modMTSAppDO::LoadAndExecuteMultiple(nullptr, args[1], request, args[2], args[3]).xml();
    }
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (platform::text::AsksForUsage(args)) {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    return run(args);
  } catch (...) {
    platform::com::ComError e = platform::com::currentError();
    std::cerr << "dorun: error " << e.number() << " (" << e.source() << "): " << e.description() << "\n";
    return 1;
  }
}
