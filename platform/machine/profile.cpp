#include "platform/machine/profile.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "platform/machine/machine_root.h"
#include "platform/machine/process_token.h"
#include "platform/machine/root_file.h"

namespace platform::machine {
namespace {

struct Field {
  const char* key;
  std::function<std::string(const Profile&)> get;
  std::function<void(Profile&, std::string_view)> set;
};

[[noreturn]] void bad(std::string_view key, std::string_view value, std::string_view expected) {
  throw ProfileError("profile field " + std::string(key) + ": \"" + std::string(value) + "\" is not " +
                     std::string(expected));
}

template <typename T>
T parseNumber(std::string_view key, std::string_view text) {
  int base = 10;
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) bad(key, text, "a number");
  return value;
}

bool parseBool(std::string_view key, std::string_view text) {
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  bad(key, text, "true or false");
}

std::string boolText(bool value) { return value ? "true" : "false"; }

const char* productTypeText(ProductType type) {
  switch (type) {
    case ProductType::Workstation: return "workstation";
    case ProductType::DomainController: return "domain_controller";
    case ProductType::Server: return "server";
  }
  return "workstation";
}

std::string hex4(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", value);
  return buffer;
}

template <typename T>
Field number(const char* key, T Profile::*member) {
  return {key, [member](const Profile& p) { return std::to_string(p.*member); },
          [member, key](Profile& p, std::string_view v) { p.*member = parseNumber<T>(key, v); }};
}
template <typename T>
Field osNumber(const char* key, T OsVersion::*member) {
  return {key, [member](const Profile& p) { return std::to_string(p.os.*member); },
          [member, key](Profile& p, std::string_view v) { p.os.*member = parseNumber<T>(key, v); }};
}
Field text(const char* key, std::string Profile::*member) {
  return {key, [member](const Profile& p) { return p.*member; },
          [member](Profile& p, std::string_view v) { p.*member = std::string(v); }};
}
Field flag(const char* key, bool Profile::*member) {
  return {key, [member](const Profile& p) { return boolText(p.*member); },
          [member, key](Profile& p, std::string_view v) { p.*member = parseBool(key, v); }};
}
// A word out of a fixed list; `expected` names the list in the error.
Field choice(const char* key, std::string Profile::*member, std::vector<std::string_view> words,
             const char* expected) {
  return {key, [member](const Profile& p) { return p.*member; },
          [member, key, words, expected](Profile& p, std::string_view v) {
            for (std::string_view word : words)
              if (v == word) return void(p.*member = std::string(v));
            bad(key, v, expected);
          }};
}

const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      osNumber("os.major", &OsVersion::major),
      osNumber("os.minor", &OsVersion::minor),
      osNumber("os.build", &OsVersion::build),
      osNumber("os.platform_id", &OsVersion::platformId),
      {"os.csd_version", [](const Profile& p) { return p.os.csdVersion; },
       [](Profile& p, std::string_view v) { p.os.csdVersion = std::string(v); }},
      osNumber("os.sp_major", &OsVersion::servicePackMajor),
      osNumber("os.sp_minor", &OsVersion::servicePackMinor),
      {"os.product_type", [](const Profile& p) { return std::string(productTypeText(p.os.productType)); },
       [](Profile& p, std::string_view v) {
         for (auto type : {ProductType::Workstation, ProductType::DomainController, ProductType::Server})
           if (v == productTypeText(type)) return void(p.os.productType = type);
         bad("os.product_type", v, "workstation, domain_controller or server");
       }},
      {"os.suite_mask", [](const Profile& p) { return hex4(p.os.suiteMask); },
       [](Profile& p, std::string_view v) { p.os.suiteMask = parseNumber<uint16_t>("os.suite_mask", v); }},
      text("os.product_name", &Profile::productName),
      flag("machine.64bit", &Profile::machine64Bit),
      {"process.bits", [](const Profile& p) { return std::to_string(p.processBits); },
       [](Profile& p, std::string_view v) {
         int bits = parseNumber<int>("process.bits", v);
         if (bits != 32 && bits != 64) bad("process.bits", v, "32 or 64");
         p.processBits = bits;
       }},
      choice("machine.hypervisor", &Profile::hypervisor, {"none", "vmware", "virtualpc"},
             "none, vmware or virtualpc"),
      number("memory.mb", &Profile::memoryMb),
      flag("user.elevated", &Profile::elevated),
      flag("user.administrator", &Profile::administrator),
      text("user.name", &Profile::userName),
      text("user.sid", &Profile::userSid),
      choice("desktop.shell", &Profile::desktopShell, {"medium", "high", "none"}, "medium, high or none"),
      choice("desktop.shell_process", &Profile::desktopShellProcess, {"open", "protected"}, "open or protected"),
      choice("desktop.shell_token", &Profile::desktopShellToken, {"primary", "query_only", "identification"},
             "primary, query_only or identification"),
      {"computer.name", [](const Profile& p) { return p.computerName; },
       [](Profile& p, std::string_view v) {
         if (v.empty() || v.size() > 15) bad("computer.name", v, "a name of 1 to 15 characters");
         p.computerName = std::string(v);
       }},
      text("computer.domain", &Profile::domain),
      text("owner.name", &Profile::registeredOwner),
      text("owner.organization", &Profile::registeredOrganization),
      number("language.id", &Profile::languageId),
      number("screen.width", &Profile::screenWidth),
      number("screen.height", &Profile::screenHeight),
      number("screen.dpi", &Profile::dpi),
      number("screen.color_depth", &Profile::colorDepth),
      flag("screen.themes", &Profile::themes),
      flag("screen.composition", &Profile::composition),
      {"screen.glass_color",
       [](const Profile& p) {
         char hex[9];
         std::snprintf(hex, sizeof hex, "%08X", p.glassColor);
         return std::string(hex);
       },
       [](Profile& p, std::string_view v) {
         // Eight hexadecimal digits, alpha first (as the registry's ColorizationColor reads).
         std::uint32_t value = 0;
         const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
         if (v.size() != 8 || error != std::errc() || end != v.data() + v.size())
           bad("screen.glass_color", v, "eight hexadecimal digits AARRGGBB");
         p.glassColor = value;
       }},
      flag("screen.tablet_pc", &Profile::tabletPc),
      flag("screen.media_center", &Profile::mediaCenter),
      text("iis.version", &Profile::iisVersion),
      {"dotnet.versions",
       [](const Profile& p) {
         std::string joined;
         for (const auto& version : p.dotNetVersions) joined += (joined.empty() ? "" : ",") + version;
         return joined;
       },
       [](Profile& p, std::string_view v) {
         std::vector<std::string> versions;
         while (!v.empty()) {
           auto comma = v.find(',');
           auto item = v.substr(0, comma);
           if (!item.empty()) versions.emplace_back(item);
           v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
         }
         p.dotNetVersions = std::move(versions);
       }},
      text("ie.version", &Profile::ieVersion),
      flag("net.urlmon", &Profile::urlDownloadService),
      text("windows.system_drive", &Profile::systemDrive),
      text("windows.folder", &Profile::windowsFolder),
  };
  return table;
}

const Field& field(std::string_view key) {
  for (const auto& f : fields())
    if (key == f.key) return f;
  throw ProfileError("unknown profile field \"" + std::string(key) + "\"");
}

void validate(const Profile& profile) {
  if (profile.processBits == 64 && !profile.machine64Bit)
    throw ProfileError("profile: a 64-bit process needs a 64-bit machine (machine.64bit=true)");
}

std::mutex cacheMutex;
std::atomic<uint64_t> profileVersion{1};
std::shared_ptr<const Profile> cached;         // the root's profile file
std::shared_ptr<const Profile> cachedCurrent;  // the same with this process's token applied
uint64_t cachedGeneration = 0;

// Reads the root's profile again after a root switch or a save (cacheMutex held).
void refreshCachedProfile() {
  const uint64_t generation = machineRootGeneration();
  if (cached && cachedGeneration == generation) return;
  auto file = profilePath(machineRoot());
  auto profile = std::make_shared<const Profile>(std::filesystem::exists(file) ? loadProfile(file) : Profile{});
  cached = std::move(profile);
  cachedCurrent.reset();
  cachedGeneration = generation;
}

}  // namespace

std::string displayProductName(const Profile& profile) {
  if (!profile.productName.empty()) return profile.productName;
  const bool server = profile.os.productType != ProductType::Workstation;
  struct Release { uint32_t major, minor; const char* workstation; const char* server; };
  static const Release releases[] = {
      {5, 0, "Windows 2000", "Windows 2000 Server"},
      {5, 1, "Windows XP", "Windows XP"},
      {5, 2, "Windows XP", "Windows Server 2003"},
      {6, 0, "Windows Vista", "Windows Server 2008"},
      {6, 1, "Windows 7", "Windows Server 2008 R2"},
      {6, 2, "Windows 8", "Windows Server 2012"},
      {6, 3, "Windows 8.1", "Windows Server 2012 R2"},
      {10, 0, "Windows 10", "Windows Server 2016"},
  };
  for (const auto& release : releases) {
    if (release.major != profile.os.major || release.minor != profile.os.minor) continue;
    std::string name = server ? release.server : release.workstation;
    if (profile.os.major >= 6) name += server ? " Enterprise" : " Professional";
    return name;
  }
  return "Windows";
}

namespace {
constexpr const char* kServicePackText = "Service Pack ";
constexpr uint32_t kWin98SecondEditionBuildField = 0x040A08AD;  // 4.10 build 2221 in the 9x field layout
}  // namespace

ReportedOsVersion reportedOsVersion(const Profile& p) {
  ReportedOsVersion v;
  bool& nt = v.nt;
  int& major = v.major;
  int& minor = v.minor;
  int& servicePack = v.servicePack;
  nt = p.os.platformId == 2;
  major = static_cast<int>(p.os.major);
  minor = static_cast<int>(p.os.minor);
  // Windows 9x reports the build number with the version in its upper bytes.
  uint32_t buildField = nt ? p.os.build : (p.os.major << 24 | p.os.minor << 16 | (p.os.build & 0xFFFF));
  if (major == 4 && minor == 10 && !nt && buildField > kWin98SecondEditionBuildField) minor = 11;
  servicePack = 0;
  // The number after "Service Pack" when the text has one, so that "Service Pack 1, v.1055" gives 1.
  const std::string& csd = p.os.csdVersion;
  size_t at = csd.find(kServicePackText);
  if (at != std::string::npos) {
    size_t digits = at + std::string_view(kServicePackText).size();
    int n = 0;
    while (digits < csd.size() && std::isdigit(static_cast<unsigned char>(csd[digits])) && n < 1000)
      n = n * 10 + (csd[digits++] - '0');
    if (n > 0) {
      servicePack = n;
      return v;
    }
  }
  for (int n = 10; n >= 1; --n)
    if (p.os.csdVersion.find(std::to_string(n)) != std::string::npos) {
      servicePack = n;
      break;
    }
  return v;
}

uint64_t totalPhysicalMemory(const Profile& profile) {
  if (profile.memoryMb != 0) return profile.memoryMb * 1048576u;
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

bool runsUnderWow64(const Profile& profile) { return profile.machine64Bit && profile.processBits == 32; }

bool isElevatedAdmin(const Profile& profile) {
  if (profile.os.platformId != 2) return true;
  return profile.administrator && (profile.os.major < 6 || profile.elevated);
}

std::vector<std::string> profileKeys() {
  std::vector<std::string> keys;
  for (const auto& f : fields()) keys.emplace_back(f.key);
  return keys;
}

std::string profileField(const Profile& profile, std::string_view key) { return field(key).get(profile); }

void setProfileField(Profile& profile, std::string_view key, std::string_view value) {
  Profile changed = profile;
  field(key).set(changed, value);
  validate(changed);
  profile = std::move(changed);
}

std::string formatProfile(const Profile& profile) {
  std::string out = "# Quillon machine profile: one key=value per line.\n";
  for (const auto& f : fields()) out += std::string(f.key) + "=" + f.get(profile) + "\n";
  return out;
}

Profile parseProfile(std::string_view text) {
  Profile profile;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos)
      throw ProfileError("profile line " + std::to_string(lineNumber) + ": expected key=value");
    std::string_view key = line.substr(first, equals - first);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    field(key).set(profile, line.substr(equals + 1));
  }
  validate(profile);
  return profile;
}

Profile loadProfile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ProfileError("cannot read the profile " + file.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    return parseProfile(buffer.str());
  } catch (const ProfileError& e) {
    throw ProfileError(file.string() + ": " + e.what());
  }
}

void saveProfile(const Profile& profile, const std::filesystem::path& file) {
  validate(profile);
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path folder = file.parent_path();
  ReplaceOptions options;
  options.root = &folder;  // nothing at the name is followed
  if (replaceFileContents(file, formatProfile(profile), options) != 0)
    throw ProfileError("cannot write the profile " + file.string());
  std::lock_guard lock(cacheMutex);
  cached.reset();
  cachedCurrent.reset();
  profileVersion.fetch_add(1);
}

std::shared_ptr<const Profile> currentProfileView() {
  std::lock_guard lock(cacheMutex);
  refreshCachedProfile();
  if (!cachedCurrent) {
    Profile profile = *cached;
    applyProcessToken(profile);
    cachedCurrent = std::make_shared<const Profile>(std::move(profile));
  }
  return cachedCurrent;
}

Profile currentProfile() { return *currentProfileView(); }

Profile machineProfile() {
  std::lock_guard lock(cacheMutex);
  refreshCachedProfile();
  return *cached;
}

void setCurrentProfile(const Profile& profile) {
  saveProfile(profile, profilePath(machineRoot()));
  std::lock_guard lock(cacheMutex);
  cached = std::make_shared<const Profile>(profile);
  cachedCurrent.reset();
  cachedGeneration = machineRootGeneration();
  profileVersion.fetch_add(1);
}

uint64_t currentProfileVersion() { return profileVersion.load() + machineRootGeneration(); }

}  // namespace platform::machine
