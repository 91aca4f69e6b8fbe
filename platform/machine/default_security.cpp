// The access lists a new Windows 7 carries on its system folders and registry hives. `machine init` lays them on
// the objects that have none yet; everything below takes them through inheritance. The table is README.md's
// "Default access lists".
#include <string>
#include <vector>

#include "platform/machine/drives.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/security.h"

namespace platform::machine::security {

namespace {

constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kUsers = "S-1-5-32-545";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kAuthenticatedUsers = "S-1-5-11";
constexpr const char* kInteractive = "S-1-5-4";
constexpr const char* kCreatorOwner = "S-1-3-0";
constexpr const char* kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// File rights.
constexpr uint32_t kFull = 0x1F01FF;
constexpr uint32_t kModify = 0x1301BF;
constexpr uint32_t kReadExecute = 0x1200A9;
constexpr uint32_t kAddSubfolder = kFileAppendData;                    // AD
constexpr uint32_t kCreateFilesAndFolders = 0x100026;                  // S, WD, AD, X
constexpr uint32_t kWriteDataAndAttributes = 0x116;                    // WD, AD, WEA, WA
// Registry rights.
constexpr uint32_t kKeyFull = 0xF003F;
constexpr uint32_t kKeyRead = 0x20019;

constexpr uint8_t kBoth = kObjectInherit | kContainerInherit;
constexpr uint8_t kBelow = kObjectInherit | kContainerInherit | kInheritOnly;

SecurityDescriptor list(std::string owner, std::vector<Ace> aces, bool protectedList) {
  SecurityDescriptor sd;
  sd.owner = std::move(owner);
  sd.daclPresent = true;
  sd.dacl = std::move(aces);
  sd.daclProtected = protectedList;
  return sd;
}

Ace allow(uint8_t flags, uint32_t mask, std::string sid) { return Ace{true, flags, mask, std::move(sid)}; }

}  // namespace

void layDefaultSecurity(const Profile& profile) {
  if (profile.os.platformId != 2) return;  // the 9x family keeps its files on FAT and has no lists
  const MachineFolders f = machineFolders(profile);
  const std::string user = profile.userSid;

  // Every fixed drive of the machine (a mapped drive is a host folder of its own, a CD has no lists).
  const SecurityDescriptor driveRoot = list(kSystem,
                                            {allow(kBoth, kFull, kAdministrators), allow(kBoth, kFull, kSystem),
                                             allow(kBoth, kReadExecute, kUsers),
                                             allow(kBelow, kModify, kAuthenticatedUsers),
                                             allow(0, kAddSubfolder, kAuthenticatedUsers)},
                                            false);
  const DriveTable table = DriveTable::load(machineRoot());
  for (const Drive& d : table.drives())
    if (d.type == DriveType::Fixed && !d.mapped()) storeIfMissing(ObjectKind::File, std::string(1, d.letter) + ":\\", driveRoot);

  // The system's own folders belong to the installer service: administrators change what is in them.
  const SecurityDescriptor system = list(kTrustedInstaller,
                                         {allow(0, kFull, kTrustedInstaller), allow(kContainerInherit | kInheritOnly, kFull, kTrustedInstaller),
                                          allow(0, kModify, kSystem), allow(kBelow, kFull, kSystem),
                                          allow(0, kModify, kAdministrators), allow(kBelow, kFull, kAdministrators),
                                          allow(kBoth, kReadExecute, kUsers), allow(kBelow, kFull, kCreatorOwner)},
                                         true);
  for (const std::string& folder : {f.windows, f.programFiles, f.programFilesX86})
    storeIfMissing(ObjectKind::File, folder, system);
  // Everybody may make files in the Windows Temp folder, and owns what they make there.
  storeIfMissing(ObjectKind::File, f.windows + "\\Temp",
                 list(kSystem,
                      {allow(kBelow, kFull, kCreatorOwner), allow(kBoth, kFull, kSystem), allow(kBoth, kFull, kAdministrators),
                       allow(kContainerInherit, kCreateFilesAndFolders, kUsers)},
                      true));
  // Data shared by every user: users read it and add to it.
  storeIfMissing(ObjectKind::File, f.programData,
                 list(kSystem,
                      {allow(kBoth, kFull, kSystem), allow(kBoth, kFull, kAdministrators), allow(kBelow, kFull, kCreatorOwner),
                       allow(kBoth, kReadExecute, kUsers), allow(kContainerInherit, kWriteDataAndAttributes, kUsers)},
                      true));
  // The profiles: the folder of profiles is readable by all, each profile is its user's (and the machine's).
  storeIfMissing(ObjectKind::File, f.usersRoot,
                 list(kSystem,
                      {allow(kBoth, kFull, kSystem), allow(kBoth, kFull, kAdministrators), allow(kBoth, kReadExecute, kUsers),
                       allow(kBoth, kReadExecute, kEveryone)},
                      true));
  storeIfMissing(ObjectKind::File, f.publicFolder,
                 list(kSystem,
                      {allow(kBoth, kFull, kSystem), allow(kBoth, kFull, kAdministrators), allow(kBoth, kModify, kInteractive)},
                      true));
  storeIfMissing(ObjectKind::File, f.userProfile,
                 list(user, {allow(kBoth, kFull, kSystem), allow(kBoth, kFull, kAdministrators), allow(kBoth, kFull, user)},
                      true));

  // The registry: the machine's hives are the administrators' and readable by users; the user's hive is the
  // user's own.
  const SecurityDescriptor machineHive =
      list(kAdministrators,
           {allow(kContainerInherit | kInheritOnly, kKeyFull, kCreatorOwner), allow(kContainerInherit, kKeyFull, kSystem),
            allow(kContainerInherit, kKeyFull, kAdministrators), allow(kContainerInherit, kKeyRead, kUsers)},
           false);
  storeIfMissing(ObjectKind::RegistryKey, "HKEY_LOCAL_MACHINE\\SOFTWARE", machineHive);
  storeIfMissing(ObjectKind::RegistryKey, "HKEY_LOCAL_MACHINE\\SYSTEM", machineHive);
  storeIfMissing(ObjectKind::RegistryKey, "HKEY_USERS\\.DEFAULT", machineHive);
  storeIfMissing(ObjectKind::RegistryKey, "HKEY_USERS\\" + user,
                 list(user,
                      {allow(kContainerInherit, kKeyFull, user), allow(kContainerInherit, kKeyFull, kSystem),
                       allow(kContainerInherit, kKeyFull, kAdministrators)},
                      true));
}

}  // namespace platform::machine::security
