// "Read Registry", "Check Registry", "Get OS or SP Level" and "Get System Settings": facts of the emulated
// machine (registry store, profile, files) read into script variables as text.
#include "engine/statements/system_query_statements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/iis/sites.h"
#include "platform/machine/accounts.h"
#include "platform/machine/sqlite_store.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/system_language.h"

namespace engine {
namespace {

namespace pm = platform::machine;

constexpr std::string_view kNoKey = "NO$KEY", kNoValue = "NO$VALUE", kUnknownType = "UNKNOWN$TYPE",
                           kReadError = "READ$ERROR", kBinaryValue = "BINARY$VALUE";

// A registry handle closed when it goes out of scope.
struct OpenKey {
  pm::HKEY key = 0;
  ~OpenKey() {
    if (key != 0) pm::RegCloseKey(key);
  }
};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Entries split at each NUL, ending at the first empty entry, joined with "$NEWLINE$".
std::string MultiStringText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  std::size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    if (end == at) break;
    if (!first) text += "$NEWLINE$";
    text.append(reinterpret_cast<const char*>(bytes.data()) + at, end - at);
    first = false;
    at = end + 1;
  }
  return text;
}

using Quad = std::array<std::uint32_t, 4>;

// Four dot-separated parts; missing or non-numeric parts count as 0.
Quad QuadOf(std::string_view text) {
  Quad quad{};
  for (std::size_t i = 0; i < 4 && !text.empty(); ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    quad[i] = ec == std::errc() && end == part.data() + part.size() ? value : 0;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return quad;
}

bool AtLeast(const Quad& have, const Quad& need) {
  return std::lexicographical_compare(need.begin(), need.end(), have.begin(), have.end()) || have == need;
}

std::string Bool(bool value) { return BoolToScriptText(value); }

bool OsAtLeast(const pm::ReportedOsVersion& v, int major, int minor) {
  return v.major > major || (v.major == major && v.minor >= minor);
}

bool IisAtLeast(int major, int minor) { return platform::iis::webServerLevel() >= major * 10 + minor; }

bool IeAtLeast(const Quad& need) { return AtLeast(QuadOf(GetIEVersion()), need); }

Quad ShellBrowserFileVersion() {
  std::string system;
  pm::SHGetFolderPath(pm::kCsidlSystem, &system);
  return QuadOf(FileVersionText(system + "\\shdocvw.dll"));
}

constexpr std::array<Quad, 16> kIeFileVersions = {{{6, 0, 2800, 1106}, {6, 0, 2600, 0},    {5, 5, 4807, 2300},
                                                   {5, 5, 4522, 1800}, {5, 5, 4134, 100},   {5, 0, 3502, 5400},
                                                   {5, 0, 3314, 2100}, {5, 0, 2919, 6307},  {5, 0, 2014, 213},
                                                   {4, 72, 3612, 1707}, {4, 72, 3110, 3},   {4, 72, 2106, 7},
                                                   {4, 71, 1712, 5},   {4, 70, 1300, 0},    {4, 70, 1215, 0},
                                                   {4, 70, 1155, 0}}};

void StoreStatementResult(ScriptRun& run, const Statement& statement, std::string_view answer) {
  StoreResult(run.Parameter(1), answer, std::string(statement.command) + " Action");
}

// The platform registry view and, for the system queries, WOW64 file-system redirection, for one statement.
// The view is the statement's own (passed to each read), so nothing outlives it.
void RunRegistryRead(ScriptRun& run, const Statement& statement) {
  const std::uint32_t view = PlatformRegistryView(run.context.PlatformText);
  std::string answer = RegistryAnswer(run.Parameter(2), ExpandPathVariables(run.Parameter(3)),
                                      ExpandPathVariables(run.Parameter(4)), view);
  if (statement.command == "Read Registry") answer = BlankRegistryToken(std::move(answer));
  StoreStatementResult(run, statement, answer);
}

void RunOsLevel(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  StoreStatementResult(run, statement, OsLevelAnswer(ScriptTextToBool(run.Parameter(2))));
}

void RunSystemSettings(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  const auto code = StrictInt(run.Parameter(2));
  StoreStatementResult(run, statement, code ? SystemSettingAnswer(run.context, *code) : std::string());
}

}  // namespace

std::string RegistryAnswer(std::string_view root_code, std::string_view key_path, std::string_view value_name,
                           std::uint32_t view) {
  try {
    static constexpr pm::HKEY kRoots[] = {pm::HKEY_CLASSES_ROOT, pm::HKEY_CURRENT_USER, pm::HKEY_LOCAL_MACHINE,
                                          pm::HKEY_USERS, pm::HKEY_CURRENT_CONFIG};
    const auto code = StrictInt(root_code);
    if (!code) return std::string(kReadError);  // the conversion of the root code raised
    if (*code < 0 || *code > 4) return std::string(kNoKey);
    OpenKey key;
    if (pm::RegOpenKeyEx(kRoots[*code], key_path, 0, pm::kKeyRead | view, &key.key) != 0)
      return std::string(kNoKey);
    pm::RegType type = pm::RegType::None;
    std::uint32_t size = 0;
    long status = pm::RegQueryValueEx(key.key, value_name, &type, nullptr, &size);
    if (status == pm::kErrorFileNotFound) return std::string(kNoValue);
    if (status != 0) return std::string(kReadError);
    std::vector<std::uint8_t> data(size);
    status = pm::RegQueryValueEx(key.key, value_name, &type, data.data(), &size);
    if (status != 0) return std::string(kReadError);
    data.resize(size);
    switch (type) {
      case pm::RegType::Sz:
      case pm::RegType::ExpandSz: {
        const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
        return std::string(data.begin(), nul);
      }
      case pm::RegType::Dword: {
        if (data.size() != 4) return std::string(kReadError);  // the integer reader's size check
        std::int32_t value = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<std::uint8_t*>(&value));
        return std::to_string(value);
      }
      case pm::RegType::Binary: return Hex(data);
      case pm::RegType::MultiSz: return MultiStringText(data);
      default: return std::string(kUnknownType);  // the multi-string reader accepts only multi-strings
    }
  } catch (const std::exception&) {
    return std::string(kReadError);
  }
}

std::string BlankRegistryToken(std::string answer) {
  for (const std::string_view token : {kReadError, kNoKey, kNoValue, kUnknownType, kBinaryValue})
    if (answer == token) return {};
  return answer;
}

std::string OsLevelAnswer(bool name_release) {
  const pm::Profile profile = pm::currentProfile();
  const pm::ReportedOsVersion v = pm::reportedOsVersion(profile);
  if (!name_release) return std::to_string(v.servicePack);
  const bool server = IsServerOS();
  const int version = v.major * 100 + v.minor;
  if (v.nt) {
    switch (version) {
      case 400: return "NT4";
      case 500: return "2000";
      case 501: return "XP";
      case 502: return "2003";
      case 600: return v.servicePack >= 1 && server ? "2008" : "VISTA";
      case 601: return server ? "2008R2" : "SEVEN";
      case 602: return server ? "SERVER8" : "METRO";
      default: return "UNKNOWN";
    }
  }
  switch (version) {
    case 400: return "95";
    case 410: return "98";
    case 411: return "98SE";
    case 490: return "ME";
    default: return "UNKNOWN";
  }
}

bool IsRunningInVMware() { return pm::currentProfile().hypervisor == "vmware"; }
bool IsRunningInVirtualPC() { return pm::currentProfile().hypervisor == "virtualpc"; }

std::string SystemSettingAnswer(EngineContext& context, int code) {
  if (code < 0 || code > 89) return {};
  const pm::Profile profile = pm::currentProfile();
  const pm::ReportedOsVersion os = pm::reportedOsVersion(profile);
  const bool nt = os.nt;
  // Group tests read the token user's groups in the accounts store: a filtered administrator's token still holds
  // Administrators (deny-only), as IsBuiltinGroupMember finds it; the 9x family answers Administrators.
  const auto member = [&](int rid) {
    try {
      return pm::accounts::isMember(profile.userSid, "S-1-5-32-" + std::to_string(rid));
    } catch (const pm::StoreError&) {
      return false;
    }
  };
  const bool admin = !nt || member(544);
  const auto physical32 = static_cast<std::int64_t>(std::min<std::uint64_t>(pm::totalPhysicalMemory(profile), 0xFFFFFFFFu));
  const std::int64_t width = profile.screenWidth, height = profile.screenHeight;
  if (code == 0) return Bool(admin);
  if (code <= 7) {
    const std::int64_t mb = std::int64_t{32} << (code - 1);
    return Bool(physical32 >= (mb - 2) * 1048576);
  }
  if (code <= 12) {
    static constexpr std::int64_t kSizes[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
    const auto [w, h] = kSizes[code - 8];
    return Bool((width >= w && height >= h) || (height >= w && width >= h));
  }
  if (code <= 16) return Bool(static_cast<int>(profile.colorDepth) >= 8 * (code - 12));
  if (code == 17) return Bool(!nt);
  if (code == 18) return Bool(nt);
  if (code <= 26) {
    static constexpr int kVersions[][2] = {{4, 0}, {4, 10}, {4, 11}, {4, 90}, {4, 0}, {5, 0}, {5, 1}, {5, 2}};
    return Bool(OsAtLeast(os, kVersions[code - 19][0], kVersions[code - 19][1]));
  }
  if (code <= 32) return Bool(os.servicePack >= code - 26);
  if (code == 33 || code == 34) {
    std::string name;
    int id = 0;
    pm::querySystemLanguage(name, id);
    return code == 33 ? std::to_string(id) : name;
  }
  if (code == 35 || code == 36) {
    const std::string key = std::string("SOFTWARE\\Microsoft\\") + (nt ? "Windows NT" : "Windows") + "\\CurrentVersion\\";
    const std::uint32_t view = PlatformRegistryView(context.PlatformText);
    return pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, key, code == 35 ? "RegisteredOwner" : "RegisteredOrganization",
                                view)
        .value_or("");
  }
  if (code <= 52) return Bool(AtLeast(ShellBrowserFileVersion(), kIeFileVersions[code - 37]));
  if (code <= 58) {
    static constexpr int kIis[][2] = {{6, 0}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}};
    return Bool(IisAtLeast(kIis[code - 53][0], kIis[code - 53][1]));
  }
  switch (code) {
    case 59:
      try {
        context.iis().SetHostName(GetScriptVariable("IISHOST"));
        return context.iis().GetAnonymousUser();
      } catch (const std::exception&) {
        return {};  // the IIS 7 helpers could not be written
      }
    case 60: return profile.userName;
    case 61: return profile.computerName.substr(0, 15);
    case 62:
      if (!nt) return {};
      // A local account's domain is the computer; a domain member's account belongs to the domain.
      return profile.domain.empty() || profile.domain == "WORKGROUP" ? profile.computerName : profile.domain;
    case 63:
      if (admin) return "ADMIN";
      return member(547) ? "POWER" : member(545) ? "USER" : member(546) ? "GUEST" : "ERROR";
    case 64: return std::to_string(GetScreenDPI());
    case 65: return Bool(IsWow64());
    case 66: return Bool(profile.tabletPc);
    case 67: return Bool(profile.mediaCenter);
    case 68: return Bool(IsServerOS());
    case 69: return Bool(OsAtLeast(os, 6, 0));
    case 70: return Bool(IsRunningInVMware());
    case 71: return Bool(IsRunningInVirtualPC());
    case 72: return Bool(IeAtLeast({7, 0, 5730, 11}));
    case 73: return Bool(IisAtLeast(7, 0));
    case 74: return Bool(!IsRunningInVMware() && !IsRunningInVirtualPC());
    case 75: return GetNativeArchitecture();
    case 76:
      return Bool((os.major > 6 || (os.major == 6 && os.minor > 0) || (os.major == 6 && os.servicePack >= 1)) &&
                  IsServerOS());
    case 77: return Bool(nt && os.major >= 6 && pm::profileUserToken(profile).elevated);
    case 78: return Bool(IeAtLeast({8, 0, 6001, 18702}));
    case 79: return Bool(OsAtLeast(os, 6, 1));
    case 80: return Bool(IisAtLeast(7, 5));
    case 81: return Bool(OsAtLeast(os, 6, 1) && IsServerOS());
    case 82: return std::to_string(width);
    case 83: return std::to_string(height);
    case 84: return std::to_string(GetMemoryFigure(1));
    case 85: return Bool(IeAtLeast({9, 0, 8112, 16421}));
    case 86: return Bool(IeAtLeast({9, 10, 8102, 0}));
    case 87: return Bool(OsAtLeast(os, 6, 2));
    case 88: return Bool(OsAtLeast(os, 6, 2) && IsServerOS());
    default: return Bool(IisAtLeast(8, 0));  // 89
  }
}

void RegisterSystemQueryStatements(StatementRegistry& registry) {
  registry.Register("Read Registry", RunRegistryRead);
  registry.Register("Check Registry", RunRegistryRead);
  registry.Register("Get OS or SP Level", RunOsLevel);
  registry.Register("Get System Settings", RunSystemSettings);
}

}  // namespace engine
