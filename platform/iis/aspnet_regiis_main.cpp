// The ASP.NET registration tool of the emulated machine, installed as aspnet_regiis.exe in each framework
// folder (%windir%\Microsoft.NET\Framework\<version>\). "-s <metabase path>" records the framework of its own
// folder on that key (ScriptMaps of the ASP.NET extensions); an unknown key exits 1, a wrong command line 2.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/iis/adsi.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/usage.h"

namespace iis = platform::iis;

static constexpr const char* kUsage = "usage: aspnet_regiis -s METABASEPATH   (e.g. w3svc/1/Root/app)\n";

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) return std::fputs(kUsage, stdout), 0;
  if (argc != 3 || std::string(argv[1]) != "-s") return std::fputs(kUsage, stderr), 2;
  // The version is the name of the folder the tool stands in.
  const std::string version = std::filesystem::absolute(argv[0]).parent_path().filename().string();
  try {
    auto key = iis::AdsObject::bind("/LM/" + platform::text::Utf8ToAnsi(argv[2]));
    std::string windows = platform::machine::currentProfile().windowsFolder;
    const std::string isapi = windows + "\\Microsoft.NET\\Framework\\" + version + "\\aspnet_isapi.dll";
    std::vector<std::string> maps;
    for (const char* ext : {".asax", ".ascx", ".ashx", ".asmx", ".aspx", ".axd", ".config", ".cs", ".vb"})
      maps.push_back(std::string(ext) + "," + isapi + ",5,GET,HEAD,POST,DEBUG");
    key->putValue("ScriptMaps", iis::Value::list(iis::PropType::MultiSz, maps));
    key->setInfo();
    std::printf("Start registering ASP.NET (%s) recursively at %s.\nFinished registering ASP.NET (%s) recursively at %s.\n",
                version.c_str(), argv[2], version.c_str(), argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "An error has occurred: %s\n", e.what());
    return 1;
  }
}
