#include "platform/machine/assembly_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {
namespace {

constexpr uint32_t kAssemblyNoteType = 2;
constexpr uint32_t kErrorBadFormat = 11;

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

bool sameText(std::string_view a, std::string_view b) { return text::AnsiSameText(a, b); }

std::vector<std::string> splitBar(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    parts.emplace_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

bool validVersion(std::string_view v) {
  int parts = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = v.find('.', start);
    std::string_view part = v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

uint16_t versionPart(std::string_view v, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = v.find('.', start) + 1;
  return static_cast<uint16_t>(std::stoul(std::string(v.substr(start, v.find('.', start) - start))));
}

// "1.0.0.0__token" or "1.0.0.0_de_token".
std::string versionFolderName(const AssemblyManifest& m) {
  return m.version + "_" + (sameText(m.culture, "neutral") ? std::string() : m.culture) + "_" + m.publicKeyToken;
}

}  // namespace

std::string assemblyManifestText(const AssemblyManifest& m) {
  std::string t = "name=" + m.name + "\nversion=" + m.version + "\nculture=" + m.culture + "\npublicKeyToken=" +
                  m.publicKeyToken + "\narchitecture=" + m.architecture + "\nruntime=" + m.runtime + "\n";
  for (const auto& c : m.classes) t += "class=" + c.progId + "|" + c.clsid + "|" + c.className + "\n";
  for (const auto& a : m.installerActions) t += "installer=" + a.key + "|" + a.valueName + "|" + a.data + "\n";
  return t;
}

bool setAssemblyManifestField(AssemblyManifest& m, std::string_view line, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return fail("not key=value: " + std::string(line));
  const std::string key = trim(line.substr(0, eq));
  const std::string value(line.substr(eq + 1));
  if (key == "name") {
    if (value.empty() || value.find_first_of("\\/:,|") != std::string::npos) return fail("bad assembly name: " + value);
    m.name = value;
  } else if (key == "version") {
    if (!validVersion(value)) return fail("bad version: " + value);
    m.version = value;
  } else if (key == "culture") {
    m.culture = value.empty() ? "neutral" : value;
  } else if (key == "publicKeyToken") {
    if (!value.empty() && (value.size() != 16 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
      return fail("bad public key token: " + value);
    m.publicKeyToken = text::AnsiLowerCase(value);
  } else if (key == "architecture") {
    if (assemblyCacheFolderName(value).empty()) return fail("bad architecture: " + value);
    m.architecture = value;
  } else if (key == "runtime") {
    if (runtimeRank(value) == 0) return fail("bad runtime: " + value);
    m.runtime = value;
  } else if (key == "class") {
    auto parts = splitBar(value);
    if (parts.size() != 3 || parts[0].empty() || parts[1].size() != 38 || parts[1].front() != '{' || parts[2].empty())
      return fail("bad class (ProgID|{CLSID}|Class): " + value);
    m.classes.push_back({parts[0], parts[1], parts[2]});
  } else if (key == "installer") {
    auto parts = splitBar(value);
    if (parts.size() != 3 || parts[0].empty()) return fail("bad installer action (KEY|NAME|DATA): " + value);
    m.installerActions.push_back({parts[0], parts[1], parts[2]});
  } else {
    return fail("unknown key: " + key);
  }
  return true;
}

std::optional<AssemblyManifest> parseAssemblyManifestText(std::string_view text, std::string* error) {
  AssemblyManifest m;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!setAssemblyManifestField(m, line, error)) return std::nullopt;
  }
  if (m.name.empty()) {
    if (error) *error = "the manifest names no assembly";
    return std::nullopt;
  }
  return m;
}

std::vector<uint8_t> buildAssemblyImage(const AssemblyManifest& m) {
  const std::string text = assemblyManifestText(m);
  std::vector<uint8_t> version;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) version.push_back(uint8_t(v >> (8 * i)));
  };
  for (int i = 0; i < 4; ++i) word(validVersion(m.version) ? versionPart(m.version, i) : 0);
  word(1033);
  return buildElfNoteImage({{kAssemblyNoteType, std::vector<uint8_t>(text.begin(), text.end())}, {1, version}});
}

std::optional<AssemblyManifest> readAssemblyManifest(const std::filesystem::path& hostFile) {
  auto note = readElfNote(hostFile, kAssemblyNoteType);
  if (!note) return std::nullopt;
  return parseAssemblyManifestText(std::string_view(reinterpret_cast<const char*>(note->data()), note->size()));
}

std::optional<AssemblyManifest> readAssemblyManifestAt(std::string_view windowsPath) {
  auto host = resolveWindowsPath(windowsPath);
  if (!host) return std::nullopt;
  return readAssemblyManifest(*host);
}

std::string assemblyDisplayName(const AssemblyManifest& m) {
  std::string s = m.name + ", Version=" + m.version + ", Culture=" + m.culture +
                  ", PublicKeyToken=" + (m.publicKeyToken.empty() ? "null" : m.publicKeyToken);
  if (!sameText(m.architecture, "none")) s += ", processorArchitecture=" + m.architecture;
  return s;
}

std::optional<AssemblyReference> parseAssemblyReference(std::string_view displayName) {
  AssemblyReference r;
  size_t start = 0;
  bool first = true;
  while (start <= displayName.size()) {
    size_t comma = displayName.find(',', start);
    std::string part = trim(displayName.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    start = comma == std::string_view::npos ? displayName.size() + 1 : comma + 1;
    if (first) {
      if (part.empty()) return std::nullopt;
      r.name = part;
      first = false;
      continue;
    }
    if (part.empty()) continue;
    size_t eq = part.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = trim(part.substr(0, eq)), value = trim(part.substr(eq + 1));
    if (sameText(key, "Version")) r.version = value;
    else if (sameText(key, "Culture")) r.culture = value;
    else if (sameText(key, "PublicKeyToken")) r.publicKeyToken = value;
    else if (sameText(key, "processorArchitecture")) r.architecture = value;
    else if (!sameText(key, "Custom")) return std::nullopt;
  }
  return r;
}

bool assemblyMatches(const AssemblyManifest& m, const AssemblyReference& r) {
  auto part = [](const std::string& wanted, const std::string& have) { return wanted.empty() || sameText(wanted, have); };
  return sameText(m.name, r.name) && part(r.version, m.version) && part(r.culture, m.culture) &&
         part(r.publicKeyToken, m.publicKeyToken.empty() ? "null" : m.publicKeyToken) &&
         part(r.architecture, m.architecture);
}

int runtimeRank(std::string_view runtime) {
  if (sameText(runtime, "v1.1.4322")) return 1;
  if (sameText(runtime, "v2.0.50727")) return 2;
  if (sameText(runtime, "v4.0.30319")) return 4;
  return 0;
}

std::string runtimeOfFrameworkVersion(std::string_view v) {
  if (v == "1.1") return "v1.1.4322";
  if (v == "2.0" || v == "3.0" || v == "3.5") return "v2.0.50727";
  if (v == "4.0" || v == "4.5") return "v4.0.30319";
  return {};
}

std::string assemblyCacheRoot() { return currentProfile().windowsFolder + "\\assembly"; }

std::string assemblyCacheFolderName(std::string_view architecture) {
  if (sameText(architecture, "MSIL")) return "GAC_MSIL";
  if (sameText(architecture, "x86")) return "GAC_32";
  if (sameText(architecture, "amd64")) return "GAC_64";
  if (sameText(architecture, "none")) return "GAC";
  return {};
}

std::string assemblyCacheFolder(const AssemblyManifest& m) {
  return assemblyCacheRoot() + "\\" + assemblyCacheFolderName(m.architecture) + "\\" + m.name + "\\" +
         versionFolderName(m);
}

std::string assemblyCachePath(const AssemblyManifest& m) { return assemblyCacheFolder(m) + "\\" + m.name + ".dll"; }

std::string nativeImagePath(const AssemblyManifest& m, std::string_view runtime) {
  return assemblyCacheRoot() + "\\NativeImages_" + std::string(runtime) + "_32\\" + m.name + "\\" +
         versionFolderName(m) + "\\" + m.name + ".ni.dll";
}

std::vector<CachedAssembly> listAssemblyCache() {
  std::vector<CachedAssembly> found;
  auto folders = [](const std::string& parent) {
    std::vector<std::string> names;
    FindData d;
    FindHandle h = FindFirstFile(parent + "\\*", &d);
    if (h == kInvalidHandleValue) return names;
    do {
      if ((d.attributes & kFileAttributeDirectory) && d.fileName != "." && d.fileName != "..") names.push_back(d.fileName);
    } while (FindNextFile(h, &d));
    FindClose(h);
    return names;
  };
  const std::string root = assemblyCacheRoot();
  for (const char* cache : {"GAC_MSIL", "GAC_32", "GAC_64", "GAC"}) {
    const std::string cacheFolder = root + "\\" + cache;
    for (const auto& name : folders(cacheFolder)) {
      for (const auto& version : folders(cacheFolder + "\\" + name)) {
        const std::string file = cacheFolder + "\\" + name + "\\" + version + "\\" + name + ".dll";
        if (auto m = readAssemblyManifestAt(file)) found.push_back({std::move(*m), file});
      }
    }
  }
  return found;
}

std::vector<CachedAssembly> findCachedAssemblies(const AssemblyReference& reference) {
  std::vector<CachedAssembly> all = listAssemblyCache(), matching;
  for (auto& a : all)
    if (assemblyMatches(a.manifest, reference)) matching.push_back(std::move(a));
  return matching;
}

uint32_t addToAssemblyCache(std::string_view windowsPath, AssemblyManifest* added) {
  if (GetFileAttributes(windowsPath) == kInvalidFileAttributes) return GetLastError();
  auto m = readAssemblyManifestAt(windowsPath);
  if (!m || m->publicKeyToken.empty()) return kErrorBadFormat;
  const std::string folder = assemblyCacheFolder(*m);
  uint32_t made = SHCreateDirectoryEx(folder);
  if (made != 0 && made != 183) return made;
  if (!CopyFile(windowsPath, assemblyCachePath(*m), false)) return GetLastError();
  if (added) *added = std::move(*m);
  return 0;
}

bool removeFromAssemblyCache(const CachedAssembly& assembly) {
  SetFileAttributes(assembly.path, kFileAttributeNormal);
  if (!DeleteFile(assembly.path)) return false;
  const std::string folder = assembly.path.substr(0, assembly.path.rfind('\\'));
  RemoveDirectory(folder);
  RemoveDirectory(folder.substr(0, folder.rfind('\\')));
  return true;
}

}  // namespace platform::machine
