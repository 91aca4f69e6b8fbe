#include "tools/machine/iis_tool.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/iis/adsi.h"
#include "platform/iis/metabase.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace machine_tool {
namespace {

namespace iis = platform::iis;

const char* typeName(iis::PropType type) {
  switch (type) {
    case iis::PropType::Dword: return "DWORD";
    case iis::PropType::Boolean: return "BOOLEAN";
    case iis::PropType::String: return "STRING";
    case iis::PropType::MultiSz: return "MULTISZ";
    case iis::PropType::MimeMap: return "MIMEMAP";
  }
  return "?";
}

std::string utf8(const std::string& ansi) { return platform::text::AnsiToUtf8(ansi); }

// The metabase path of PATH ("IIS://LocalHost/W3SVC/1/Root" or "/LM/W3SVC/1/Root").
std::string metabasePath(const std::string& path) { return iis::AdsObject::bind(platform::text::Utf8ToAnsi(path))->metabasePath(); }

void writeProperties(const iis::Metabase& store, const iis::KeyRecord& key, std::ostream& out) {
  out << "[" << utf8(key.path) << "] " << key.className << "\n";
  for (const auto& [name, value] : store.ownProperties(key.path))
    out << "  " << name << " " << typeName(value.type) << " = " << utf8(iis::valueText(value)) << "\n";
}

void writeKey(const iis::Metabase& store, const iis::KeyRecord& key, bool properties, std::ostream& out) {
  if (properties) writeProperties(store, key, out);
  else out << utf8(key.path) << "  " << key.className << "\n";
  for (const auto& child : store.children(key.path)) writeKey(store, child, properties, out);
}

}  // namespace

void layoutWebServer(const platform::machine::Profile& profile) {
  if (profile.iisVersion.empty()) return;
  iis::layoutDefaults(profile);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path tool = fs::read_symlink("/proc/self/exe", ec).parent_path() / "aspnet_regiis";
  if (ec || !fs::exists(tool)) return;
  for (const auto& version : profile.dotNetVersions) {
    const char* folder = version == "1.1" ? "v1.1.4322" : version.rfind("4", 0) == 0 ? "v4.0.30319" : "v2.0.50727";
    const auto host = platform::machine::resolveWindowsPath(profile.windowsFolder + "\\Microsoft.NET\\Framework\\" + folder);
    if (!host) continue;
    fs::create_directories(*host, ec);
    fs::copy_file(tool, *host / "aspnet_regiis.exe", fs::copy_options::overwrite_existing, ec);
  }
}

int iisCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.size() == 1 && (args[0] == "list" || args[0] == "export")) {
      iis::Metabase store = iis::Metabase::open();
      writeKey(store, *store.find("/LM/W3SVC"), args[0] == "export", out);
      return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "get") {
      const std::string path = metabasePath(args[1]);
      iis::Metabase store = iis::Metabase::open();
      if (args.size() == 3) {
        auto object = iis::AdsObject::bind(path);
        out << utf8(iis::valueText(object->get(platform::text::Utf8ToAnsi(args[2])))) << "\n";
        return 0;
      }
      writeProperties(store, *store.find(path), out);
      return 0;
    }
  } catch (const std::exception& e) {
    return err << "ERROR: " << e.what() << "\n", 1;
  }
  return err << "usage: machine iis list | get PATH [PROPERTY] | export\n", 2;
}

}  // namespace machine_tool
