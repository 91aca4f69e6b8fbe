// The .NET Framework tools of the emulated machine: ngen, installutil, regasm and gacutil, one program for all.
// `machine init` puts launchers named after each tool into %windir%\Microsoft.NET\Framework\v<runtime>\ for every
// framework of the profile; they name the tool and its runtime in QEL_NETFX_TOOL and QEL_NETFX_RUNTIME. Started
// under another name (the setup engine's mgacy.exe and mgac.exe), the program is gacutil and takes its runtime from
// the supportedRuntime of "<program>.config" beside it; the 4.0 tool also needs its resource library gacutlrc.dll.
//
// They work on assemblies of ours (platform/machine/assembly_cache.h). A tool older than an assembly's runtime,
// a missing file or an unknown switch ends with a non-zero exit code, as the Windows tools do, and changes nothing.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/assembly_cache.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/usage.h"

namespace {

namespace pm = platform::machine;
using platform::text::AnsiSameText;

constexpr const char* kUsage =
    "usage: ngen install|uninstall ASSEMBLY        (1.1: ngen ASSEMBLY, ngen /delete ASSEMBLY)\n"
    "       installutil [/u] ASSEMBLY\n"
    "       regasm ASSEMBLY [/tlb[:FILE]] [/unregister] [/codebase] [/silent]\n"
    "       gacutil /i ASSEMBLY [/f] | /u NAME[,Version=..][,Culture=..][,PublicKeyToken=..] | /l [NAME]\n"
    "The tool and its runtime come from QEL_NETFX_TOOL and QEL_NETFX_RUNTIME (set by the machine's launchers),\n"
    "else from the program's name and its .config file.\n";

struct Tool {
  std::string name;     // ngen, installutil, regasm, gacutil
  std::string runtime;  // v2.0.50727, ...
};

std::string lower(std::string s) { return platform::text::AnsiLowerCase(s); }

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tool this program is: the launcher's variables, else its own name with the runtime of its .config.
std::optional<Tool> whoAmI(const char* argv0, std::string& why) {
  // A program of a runtime the machine does not have (any more) does not start.
  auto installed = [](const std::string& runtime) {
    for (const auto& version : pm::currentProfile().dotNetVersions)
      if (pm::runtimeOfFrameworkVersion(version) == runtime) return true;
    return false;
  };
  const char* tool = std::getenv("QEL_NETFX_TOOL");
  const char* runtime = std::getenv("QEL_NETFX_RUNTIME");
  if (tool && runtime) {
    if (installed(runtime)) return Tool{tool, runtime};
    why = std::string("This application requires the .NET Framework version ") + runtime + ", which is not installed.";
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  std::string name = lower(self.filename().string());
  if (name.size() > 4 && name.substr(name.size() - 4) == ".exe") name.resize(name.size() - 4);
  if (name == "mgacy" || name == "mgac") name = "gacutil";
  // <supportedRuntime version="v4.0.30319"/> in the configuration file beside the program.
  const std::string config = slurp(self.string() + ".config");
  const size_t at = config.find("supportedRuntime");
  const size_t version = at == std::string::npos ? std::string::npos : config.find("version=\"", at);
  if (version == std::string::npos) {
    why = "The configuration file " + self.filename().string() + ".config names no supported runtime.";
    return std::nullopt;
  }
  const size_t start = version + 9, end = config.find('"', start);
  Tool t{name, config.substr(start, end - start)};
  if (pm::runtimeRank(t.runtime) == 0) {
    why = "The runtime " + t.runtime + " is not installed.";
    return std::nullopt;
  }
  if (!installed(t.runtime)) {
    why = "This application requires the .NET Framework version " + t.runtime + ", which is not installed.";
    return std::nullopt;
  }
  if (pm::runtimeRank(t.runtime) >= 4 && !std::filesystem::exists(self.parent_path() / "gacutlrc.dll")) {
    why = "Unable to load the resource library gacutlrc.dll.";
    return std::nullopt;
  }
  return t;
}

// The assembly a tool was given: its manifest, or a message and the failure.
struct Loaded {
  std::string path;  // full Windows path
  pm::AssemblyManifest manifest;
};
std::optional<Loaded> loadAssembly(const Tool& tool, const std::string& path, std::string& error) {
  std::string full = pm::GetFullPathName(path);
  if (full.empty() || pm::GetFileAttributes(full) == pm::kInvalidFileAttributes) {
    error = "The system cannot find the file specified: " + path;
    return std::nullopt;
  }
  auto manifest = pm::readAssemblyManifestAt(full);
  if (!manifest) {
    error = "The file " + path + " is not a valid .NET assembly.";
    return std::nullopt;
  }
  if (pm::runtimeRank(manifest->runtime) > pm::runtimeRank(tool.runtime)) {
    error = "The assembly " + path + " was built by a runtime newer than the currently loaded runtime (" +
            tool.runtime + ") and cannot be loaded.";
    return std::nullopt;
  }
  return Loaded{full, std::move(*manifest)};
}

bool writeFile(const std::string& windowsPath, const std::string& bytes) {
  const std::string folder = windowsPath.substr(0, windowsPath.rfind('\\'));
  const uint32_t made = pm::SHCreateDirectoryEx(folder);
  if (made != 0 && made != 183) return false;
  auto host = pm::resolveWindowsPath(windowsPath);
  if (!host) return false;
  std::ofstream out(*host, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

// ---- registry helpers (the tool's own view, as the 32-bit tools of Framework\ write) ----

bool setText(pm::HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  pm::HKEY h = 0;
  if (pm::RegCreateKeyEx(root, key, 0, pm::kKeyAllAccess, &h) != 0) return false;
  const std::string data = value + '\0';
  const long r = pm::RegSetValueEx(h, name, pm::RegType::Sz, reinterpret_cast<const uint8_t*>(data.data()),
                                   uint32_t(data.size()));
  pm::RegCloseKey(h);
  return r == 0;
}

void deleteKeyIfEmpty(pm::HKEY root, const std::string& key) {
  pm::HKEY h = 0;
  if (pm::RegOpenKeyEx(root, key, 0, pm::kKeyRead, &h) != 0) return;
  pm::RegKeyInfo info;
  const bool empty = pm::RegQueryInfoKey(h, &info) == 0 && info.subKeys == 0 && info.values == 0;
  pm::RegCloseKey(h);
  if (empty) pm::RegDeleteKeyEx(root, key, 0);
}

// ---- ngen ----

int ngen(const Tool& tool, const std::vector<std::string>& args) {
  const bool legacy = pm::runtimeRank(tool.runtime) == 1;
  bool install = true;
  std::string path;
  if (legacy) {
    if (args.size() == 1) path = args[0];
    else if (args.size() == 2 && AnsiSameText(args[0], "/delete")) install = false, path = args[1];
  } else if (args.size() == 2 && (AnsiSameText(args[0], "install") || AnsiSameText(args[0], "uninstall"))) {
    install = AnsiSameText(args[0], "install");
    path = args[1];
  }
  if (path.empty()) return std::cerr << "Error: invalid command line.\n" << kUsage, 1;
  std::string error;
  auto assembly = loadAssembly(tool, path, error);
  if (!assembly) return std::cerr << "Error: " << error << "\n", 1;
  const std::string image = pm::nativeImagePath(assembly->manifest, tool.runtime);
  const std::string display = pm::assemblyDisplayName(assembly->manifest);
  if (install) {
    auto host = pm::resolveWindowsPath(assembly->path);
    if (!host || !writeFile(image, slurp(*host))) return std::cerr << "Error: cannot write " << image << "\n", 1;
    std::cout << "Installing assembly " << assembly->path << "\nCompiling assembly " << display << " ...\n";
    return 0;
  }
  if (!pm::DeleteFile(image)) return std::cerr << "Error: The specified assembly is not installed.\n", 1;
  const std::string folder = image.substr(0, image.rfind('\\'));
  pm::RemoveDirectory(folder);
  pm::RemoveDirectory(folder.substr(0, folder.rfind('\\')));
  std::cout << "Uninstalling assembly " << display << "\n";
  return 0;
}

// ---- installutil ----

int installutil(const Tool& tool, const std::vector<std::string>& args) {
  bool uninstall = false;
  std::string path;
  for (const auto& a : args) {
    if (AnsiSameText(a, "/u") || AnsiSameText(a, "/uninstall")) uninstall = true;
    else if (!a.empty() && (a[0] == '/' || a[0] == '-')) return std::cerr << "Unknown option " << a << ".\n", 1;
    else if (path.empty()) path = a;
    else return std::cerr << "Only one assembly can be given.\n", 1;
  }
  if (path.empty()) return std::cerr << kUsage, 1;
  std::string error;
  auto assembly = loadAssembly(tool, path, error);
  if (!assembly) return std::cerr << "Exception occurred while initializing the installation:\n" << error << "\n", 1;
  if (assembly->manifest.installerActions.empty()) {
    std::cout << "No public installers with the RunInstallerAttribute.Yes attribute could be found in the "
              << assembly->path << " assembly.\n";
    return 0;
  }
  for (const auto& action : assembly->manifest.installerActions) {
    pm::HKEY root = 0;
    std::string key;
    if (!pm::splitKeyPath(action.key, &root, &key))
      return std::cerr << "An exception occurred during the Install phase: bad key " << action.key << "\n", 1;
    if (!uninstall) {
      if (!setText(root, key, action.valueName, action.data))
        return std::cerr << "An exception occurred during the Install phase: cannot write " << action.key << "\n", 1;
    } else {
      pm::HKEY h = 0;
      if (pm::RegOpenKeyEx(root, key, 0, pm::kKeyAllAccess, &h) == 0) {
        pm::RegDeleteValue(h, action.valueName);
        pm::RegCloseKey(h);
      }
      deleteKeyIfEmpty(root, key);
    }
  }
  std::cout << "The " << (uninstall ? "uninstall" : "transacted install") << " has completed.\n";
  return 0;
}

// ---- regasm ----

std::string codeBase(const std::string& path) {
  std::string url = "file:///";
  for (char c : path) url += c == '\\' ? '/' : c;
  return url;
}

int regasm(const Tool& tool, const std::vector<std::string>& args) {
  bool unregister = false, withCodeBase = false, silent = false, tlb = false;
  std::string path, tlbFile;
  for (const auto& a : args) {
    const std::string l = lower(a);
    if (l == "/unregister" || l == "/u") unregister = true;
    else if (l == "/codebase") withCodeBase = true;
    else if (l == "/silent" || l == "/s") silent = true;
    else if (l == "/nologo") continue;
    else if (l == "/tlb") tlb = true;
    else if (l.rfind("/tlb:", 0) == 0) tlb = true, tlbFile = a.substr(5);
    else if (!a.empty() && a[0] == '/') return std::cerr << "RegAsm : error RA0000 : Unknown option: " << a << "\n", 100;
    else if (path.empty()) path = a;
    else return std::cerr << "RegAsm : error RA0000 : Only one input assembly can be given.\n", 100;
  }
  if (path.empty()) return std::cerr << "RegAsm : error RA0000 : No input file has been specified\n", 100;
  std::string error;
  auto assembly = loadAssembly(tool, path, error);
  if (!assembly) return std::cerr << "RegAsm : error RA0000 : " << error << "\n", 100;
  const pm::AssemblyManifest& m = assembly->manifest;
  pm::AssemblyManifest identity = m;
  identity.architecture = "none";  // the Assembly value names no architecture
  const std::string display = pm::assemblyDisplayName(identity);
  if (tlbFile.empty()) tlbFile = assembly->path.substr(0, assembly->path.rfind('.')) + ".tlb";
  else tlbFile = pm::GetFullPathName(tlbFile);
  for (const auto& c : m.classes) {
    const std::string clsid = "CLSID\\" + c.clsid;
    if (unregister) {
      pm::RegDeleteTree(pm::HKEY_CLASSES_ROOT, c.progId);
      pm::RegDeleteKeyEx(pm::HKEY_CLASSES_ROOT, c.progId, 0);
      pm::RegDeleteTree(pm::HKEY_CLASSES_ROOT, clsid);
      pm::RegDeleteKeyEx(pm::HKEY_CLASSES_ROOT, clsid, 0);
      continue;
    }
    bool ok = setText(pm::HKEY_CLASSES_ROOT, c.progId, "", c.className) &&
              setText(pm::HKEY_CLASSES_ROOT, c.progId + "\\CLSID", "", c.clsid) &&
              setText(pm::HKEY_CLASSES_ROOT, clsid, "", c.className) &&
              setText(pm::HKEY_CLASSES_ROOT, clsid + "\\ProgId", "", c.progId) &&
              setText(pm::HKEY_CLASSES_ROOT, clsid + "\\Implemented Categories\\{62C8FE65-4EBB-45e7-B440-6E39B2CDBF29}",
                      "", "");
    for (const std::string& server : {clsid + "\\InprocServer32", clsid + "\\InprocServer32\\" + m.version}) {
      const bool top = server.size() == clsid.size() + 15;
      if (top) ok = ok && setText(pm::HKEY_CLASSES_ROOT, server, "", "mscoree.dll") &&
                    setText(pm::HKEY_CLASSES_ROOT, server, "ThreadingModel", "Both");
      ok = ok && setText(pm::HKEY_CLASSES_ROOT, server, "Class", c.className) &&
           setText(pm::HKEY_CLASSES_ROOT, server, "Assembly", display) &&
           setText(pm::HKEY_CLASSES_ROOT, server, "RuntimeVersion", m.runtime) &&
           (!withCodeBase || setText(pm::HKEY_CLASSES_ROOT, server, "CodeBase", codeBase(assembly->path)));
    }
    if (!ok) return std::cerr << "RegAsm : error RA0000 : An error occurred while writing the registration\n", 100;
  }
  if (tlb) {
    if (unregister) {
      pm::DeleteFile(tlbFile);
    } else {
      std::string library = "MSFT type library of " + display + "\r\n";
      for (const auto& c : m.classes) library += c.className + " " + c.clsid + "\r\n";
      if (!writeFile(tlbFile, library))
        return std::cerr << "RegAsm : error RA0000 : Cannot write the type library " << tlbFile << "\n", 100;
    }
  }
  if (!silent) {
    std::cout << (unregister ? "Types un-registered successfully\n" : "Types registered successfully\n");
    if (tlb && !unregister) std::cout << "Assembly exported to '" << tlbFile << "', and the type library was registered successfully\n";
  }
  return 0;
}

// ---- gacutil ----

int gacutil(const Tool& tool, const std::vector<std::string>& args) {
  std::vector<std::string> items;
  for (const auto& a : args)
    if (!AnsiSameText(a, "/nologo") && !AnsiSameText(a, "/silent") && !AnsiSameText(a, "/f")) items.push_back(a);
  if (items.empty()) return std::cerr << kUsage, 1;
  const std::string command = lower(items[0]);
  if (command == "/i" && items.size() == 2) {
    std::string error;
    auto assembly = loadAssembly(tool, items[1], error);
    if (!assembly) return std::cerr << "Failure adding assembly to the cache: " << error << "\n", 1;
    const uint32_t r = pm::addToAssemblyCache(assembly->path);
    if (r != 0) return std::cerr << "Failure adding assembly to the cache: error " << r << "\n", 1;
    std::cout << "Assembly successfully added to the cache\n";
    return 0;
  }
  if (command == "/u" && items.size() >= 2) {
    std::string name;
    for (size_t i = 1; i < items.size(); ++i) name += (i > 1 ? " " : "") + items[i];
    auto reference = pm::parseAssemblyReference(name);
    if (!reference) return std::cerr << "Invalid assembly name: " << name << "\n", 1;
    int removed = 0, failures = 0;
    for (const auto& a : pm::findCachedAssemblies(*reference)) {
      const std::string display = pm::assemblyDisplayName(a.manifest);
      std::cout << "\nAssembly: " << display << "\n";
      if (pm::runtimeRank(a.manifest.runtime) > pm::runtimeRank(tool.runtime) || !pm::removeFromAssemblyCache(a)) {
        std::cout << "Unable to uninstall: assembly is not in the cache of runtime " << tool.runtime << "\n";
        ++failures;
        continue;
      }
      std::cout << "Uninstalled: " << display << "\n";
      ++removed;
    }
    if (removed + failures == 0) std::cout << "No assemblies found matching: " << name << "\n";
    std::cout << "Number of assemblies uninstalled = " << removed << "\nNumber of failures = " << failures << "\n";
    return removed > 0 && failures == 0 ? 0 : 1;
  }
  if (command == "/l" && items.size() <= 2) {
    std::optional<pm::AssemblyReference> wanted;
    if (items.size() == 2 && !(wanted = pm::parseAssemblyReference(items[1])))
      return std::cerr << "Invalid assembly name: " << items[1] << "\n", 1;
    const auto cached = wanted ? pm::findCachedAssemblies(*wanted) : pm::listAssemblyCache();
    std::cout << "The Global Assembly Cache contains the following assemblies:\n";
    for (const auto& a : cached) std::cout << "  " << pm::assemblyDisplayName(a.manifest) << "\n";
    std::cout << "\nNumber of items = " << cached.size() << "\n";
    return 0;
  }
  return std::cerr << "Unknown option: " << items[0] << "\n" << kUsage, 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) return std::cout << kUsage, 0;
  std::string why;
  auto tool = whoAmI(argv[0], why);
  if (!tool) return std::cerr << why << "\n", 1;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::text::Utf8ToAnsi(argv[i]));
  if (tool->name == "ngen") return ngen(*tool, args);
  if (tool->name == "installutil") return installutil(*tool, args);
  if (tool->name == "regasm") return regasm(*tool, args);
  if (tool->name == "gacutil") return gacutil(*tool, args);
  return std::cerr << "Unknown tool " << tool->name << "\n", 1;
}
