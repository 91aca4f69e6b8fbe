// The Game Explorer install library of the machine. A game's binary carries its game definition (GDF XML) as an
// ELF note (owner "QEL", type 3; `machine gdf` writes one); installing records the game for the current user
// (scope 2, HKCU) or for all users (scope 3, HKLM, 64-bit view) under
// SOFTWARE\Microsoft\Windows\CurrentVersion\GameUX\Games\<gameID> with the values Title, Description,
// Publisher, Version, GDFBinaryPath, ConfigApplicationPath (the install folder) and InstallScope. Uninstalling
// removes every game recorded for that binary, in both scopes.
//
// Results are HRESULTs: 0 S_OK, 0x80070002 binary not found, 0x80070057 bad scope or argument, 0x8007000D no or
// bad game definition, 0x80070490 no game recorded for the binary, 0x80070005 the registry refused.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/xml/dom.h"

namespace {

namespace pm = platform::machine;
namespace xml = platform::xml;

constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = int32_t(0x80070002);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kInvalidData = int32_t(0x8007000D);
constexpr int32_t kNoGame = int32_t(0x80070490);
constexpr int32_t kDenied = int32_t(0x80070005);
constexpr uint32_t kGameDefinitionNote = 3;
constexpr const char* kGames = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games";

struct Game {
  std::string id, title, description, publisher, version;  // Windows-1252
};

// The first descendant element with that local name (the definition's default namespace is ignored).
xml::Node child(const xml::Node& parent, const std::string& name) {
  if (!parent) return {};
  for (const xml::Node& c : parent.childNodes())
    if (c.nodeType() == xml::NodeType::Element && c.baseName() == name) return c;
  return {};
}

std::optional<Game> readGame(const std::string& binary, int32_t& error) {
  auto host = pm::resolveWindowsPath(binary);
  if (!host || pm::GetFileAttributes(binary) == pm::kInvalidFileAttributes) return error = kNotFound, std::nullopt;
  auto note = pm::readElfNote(*host, kGameDefinitionNote);
  if (!note) return error = kInvalidData, std::nullopt;
  try {
    const xml::Document doc = xml::Document::create();
    if (!doc.loadXML(std::string(note->begin(), note->end()))) return error = kInvalidData, std::nullopt;
    const xml::Node definition = child(doc.documentElement(), "GameDefinition");
    const auto id = definition ? definition.getAttribute("gameID") : std::nullopt;
    if (!id || id->empty()) return error = kInvalidData, std::nullopt;
    Game g;
    auto text = [&](const char* name) {
      const xml::Node n = child(definition, name);
      return n ? platform::text::Utf8ToAnsi(n.text()) : std::string();
    };
    g.id = platform::text::Utf8ToAnsi(*id);
    g.title = text("Name");
    g.description = text("Description");
    g.publisher = text("Publisher");
    if (const xml::Node v = child(child(definition, "Version"), "VersionNumber"))
      g.version = platform::text::Utf8ToAnsi(v.getAttribute("versionNumber").value_or(""));
    return g;
  } catch (...) {
    return error = kInvalidData, std::nullopt;
  }
}

pm::HKEY rootOf(int32_t scope) { return scope == 3 ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER; }

bool setText(pm::HKEY key, const std::string& name, const std::string& value) {
  const std::string data = value + '\0';
  return pm::RegSetValueEx(key, name, pm::RegType::Sz, reinterpret_cast<const uint8_t*>(data.data()),
                           uint32_t(data.size())) == 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GameExplorerInstallA(const char* gdfBinaryPath,
                                                                    const char* installFolder, int32_t scope) {
  if (!gdfBinaryPath || !installFolder || (scope != 2 && scope != 3)) return kInvalidArg;
  int32_t error = kOk;
  auto game = readGame(gdfBinaryPath, error);
  if (!game) return error;
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(rootOf(scope), std::string(kGames) + "\\" + game->id, 0,
                         pm::kKeyAllAccess | pm::kKeyWow64_64Key, &key) != 0)
    return kDenied;
  const uint32_t scopeValue = uint32_t(scope);
  bool ok = setText(key, "Title", game->title) && setText(key, "Description", game->description) &&
            setText(key, "Publisher", game->publisher) && setText(key, "Version", game->version) &&
            setText(key, "GDFBinaryPath", gdfBinaryPath) && setText(key, "ConfigApplicationPath", installFolder) &&
            pm::RegSetValueEx(key, "InstallScope", pm::RegType::Dword, reinterpret_cast<const uint8_t*>(&scopeValue),
                              4) == 0;
  pm::RegCloseKey(key);
  return ok ? kOk : kDenied;
}

__attribute__((visibility("default"))) int32_t GameExplorerUninstallA(const char* gdfBinaryPath) {
  if (!gdfBinaryPath) return kInvalidArg;
  bool removed = false;
  for (pm::HKEY root : {pm::HKEY_CURRENT_USER, pm::HKEY_LOCAL_MACHINE}) {
    pm::HKEY games = 0;
    if (pm::RegOpenKeyEx(root, kGames, 0, pm::kKeyAllAccess | pm::kKeyWow64_64Key, &games) != 0) continue;
    std::vector<std::string> mine;
    std::string name;
    for (uint32_t i = 0; pm::RegEnumKeyEx(games, i, &name) == 0; ++i) {
      auto path = pm::readRegistryText(games, name, "GDFBinaryPath");
      if (path && platform::text::AnsiSameText(*path, gdfBinaryPath)) mine.push_back(name);
    }
    for (const auto& game : mine) removed = pm::RegDeleteTree(games, game) == 0 || removed;
    pm::RegCloseKey(games);
  }
  return removed ? kOk : kNoGame;
}

}  // extern "C"
