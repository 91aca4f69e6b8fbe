// The machine profile: what the emulated Windows machine is (operating-system version, bitness, user,
// computer, language, screen, installed web server and .NET). Stored as a small text file in the machine
// root (format in README.md); tests change it to choose branches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

// Product types as OSVERSIONINFOEX numbers them.
enum class ProductType : uint8_t { Workstation = 1, DomainController = 2, Server = 3 };

struct OsVersion {
  uint32_t major = 6;
  uint32_t minor = 1;
  uint32_t build = 7601;
  uint32_t platformId = 2;                   // VER_PLATFORM_WIN32_NT
  std::string csdVersion = "Service Pack 1";  // empty without a service pack
  uint16_t servicePackMajor = 1;
  uint16_t servicePackMinor = 0;
  ProductType productType = ProductType::Workstation;
  uint16_t suiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS

  bool operator==(const OsVersion&) const = default;
};

struct Profile {
  OsVersion os;
  std::string productName;      // empty: derived from the version and product type (see displayProductName)
  bool machine64Bit = true;     // the machine runs a 64-bit Windows
  int processBits = 32;         // bitness of the product's programs (32: they run under WOW64 on a 64-bit machine)
  std::string hypervisor = "none";  // the virtual machine the system runs in: "none", "vmware" or "virtualpc"
  uint64_t memoryMb = 0;        // total physical memory in MB; 0: the host's
  bool elevated = true;         // the user's processes run elevated
  bool administrator = true;    // the user is a member of Administrators
  std::string userName = "Administrator";
  std::string userSid = "S-1-5-21-1004336348-1177238915-682003330-500";
  std::string desktopShell = "medium";  // the user's desktop shell: "medium" or "high" integrity, "none" running
  // The shell's process: "open" to its user's administrators, or "protected" (only limited queries are granted).
  std::string desktopShellProcess = "open";
  // The shell's token: a "primary" token its user's administrators may duplicate, one whose access list grants
  // "query_only", or an impersonation token at "identification" level (it cannot become a primary token).
  std::string desktopShellToken = "primary";
  std::string computerName = "QUILLON-PC";  // NetBIOS name, at most 15 characters
  std::string domain = "WORKGROUP";
  std::string registeredOwner = "Administrator";
  std::string registeredOrganization;
  uint16_t languageId = 1033;
  uint32_t screenWidth = 1280;
  uint32_t screenHeight = 1024;
  uint32_t dpi = 96;
  uint32_t colorDepth = 32;
  bool themes = true;
  bool composition = false;          // desktop composition (Aero glass)
  uint32_t glassColor = 0x6B74B8FC;  // the glass colour of the desktop's personalisation, 0xAARRGGBB
  bool tabletPc = false;             // the system metric of a Tablet PC edition
  bool mediaCenter = false;          // the system metric of a Media Center edition
  std::string iisVersion = "7.5";    // "major.minor"; empty when IIS is not installed
  std::vector<std::string> dotNetVersions = {"2.0", "4.0"};  // as "major.minor"
  std::string ieVersion = "8.0.7601.17514";
  bool urlDownloadService = true;    // the URL download service (urlmon) is installed
  std::string systemDrive = "C:";
  std::string windowsFolder = "C:\\Windows";

  bool operator==(const Profile&) const = default;
};

// A profile text that cannot be read, or a field name or value that is not valid.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name Windows gives itself for this version and product type, e.g. "Windows 7 Professional".
std::string displayProductName(const Profile& profile);
// The process is a 32-bit program on a 64-bit machine.
bool runsUnderWow64(const Profile& profile);
// The version as GetVersionEx reports it: Windows 98 SE (9x 4.10, build field above 0x040A08AD) has minor 11;
// the service pack is the number after "Service Pack ", else the highest n from 10 down to 1 whose decimal
// text occurs in the service-pack text, else 0.
struct ReportedOsVersion {
  bool nt = true;
  int major = 0, minor = 0, servicePack = 0;
};
ReportedOsVersion reportedOsVersion(const Profile& profile);
// Total physical memory in bytes: the profile's figure, else the host's.
uint64_t totalPhysicalMemory(const Profile& profile);
// The user holds an administrator's rights: on the NT family a member of Administrators and, from Windows Vista
// (NT 6) on, running elevated; every user of the 9x family.
bool isElevatedAdmin(const Profile& profile);

// Text form: one "key=value" line per field, in a fixed order (README.md lists the keys).
std::string formatProfile(const Profile& profile);
// Reads the text form. Missing keys keep their default; unknown keys and bad values throw ProfileError.
Profile parseProfile(std::string_view text);
// The keys of the text form, in order.
std::vector<std::string> profileKeys();
// One field by its key, as text; throws ProfileError for an unknown key.
std::string profileField(const Profile& profile, std::string_view key);
// Sets one field from text; throws ProfileError for an unknown key or a bad value (the profile is unchanged).
void setProfileField(Profile& profile, std::string_view key, std::string_view value);

Profile loadProfile(const std::filesystem::path& file);  // throws ProfileError when unreadable or bad
void saveProfile(const Profile& profile, const std::filesystem::path& file);  // atomic replace

// The profile of the current machine root as this process sees it: the user, elevation and Administrators
// membership follow the token the process was started with (process_token.h), if any.
Profile currentProfile();
// The same profile, shared instead of copied, for callers that read a few fields often. It keeps what it held
// when taken: after a save or a root switch the next call hands out the new profile.
std::shared_ptr<const Profile> currentProfileView();
// The profile file of the current machine root (defaults when the root has no profile file), cached per process.
Profile machineProfile();
// Writes the profile of the current root and updates the cache.
void setCurrentProfile(const Profile& profile);
// Changes whenever the cached profile may have changed (a save, a root switch); caches of derived figures
// compare it.
uint64_t currentProfileVersion();

}  // namespace platform::machine
