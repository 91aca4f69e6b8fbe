// Security descriptors of the emulated machine's objects: an owner and a discretionary access list (DACL) per
// file or folder, share, registry key, service or printer, kept in security.db of the machine root (schema in
// README.md). An object without a stored descriptor behaves as it always did; one with a descriptor is checked
// against the SIDs of the profile user's token (accounts.h) when the registry opens a key and at every file
// operation (a path through one of the machine's shares also against the share's list): "no DACL" grants
// everything, an empty DACL nothing but the owner's READ_CONTROL and WRITE_DAC. New files and folders inherit
// what their folder passes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/windows_path.h"

namespace platform::machine {
struct Profile;
}

namespace platform::machine::security {

enum class ObjectKind { File = 1, Share = 2, RegistryKey = 3, Service = 4, Printer = 5 };

// ACE flags.
inline constexpr uint8_t kObjectInherit = 0x1;
inline constexpr uint8_t kContainerInherit = 0x2;
inline constexpr uint8_t kNoPropagateInherit = 0x4;
inline constexpr uint8_t kInheritOnly = 0x8;
inline constexpr uint8_t kInheritedAce = 0x10;

// Rights. The file and folder ones share their numbers: reading data is listing a folder, writing data adding a
// file to it, appending data adding a sub-folder.
inline constexpr uint32_t kFileReadData = 0x1;          // FILE_LIST_DIRECTORY on a folder
inline constexpr uint32_t kFileWriteData = 0x2;         // FILE_ADD_FILE
inline constexpr uint32_t kFileAppendData = 0x4;        // FILE_ADD_SUBDIRECTORY
inline constexpr uint32_t kFileDeleteChild = 0x40;
inline constexpr uint32_t kFileWriteAttributes = 0x100;
inline constexpr uint32_t kFileGenericRead = 0x120089;
inline constexpr uint32_t kFileGenericWrite = 0x120116;
inline constexpr uint32_t kDelete = 0x10000;
inline constexpr uint32_t kReadControl = 0x20000;
inline constexpr uint32_t kWriteDac = 0x40000;
inline constexpr uint32_t kSynchronize = 0x100000;

struct Ace {
  bool allow = true;
  uint8_t flags = 0;
  uint32_t mask = 0;
  std::string sid;
};

struct SecurityDescriptor {
  std::string owner;         // SID text
  bool daclPresent = false;  // false: no DACL, every access is granted
  std::vector<Ace> dacl;
  bool daclProtected = false;  // the DACL takes no entries from the parent folder's
  // The list was made from what the folder passes down (SE_DACL_AUTO_INHERITED): when it came out empty that way,
  // it still counts as inherited, and goes when the folder's list changes.
  bool daclAutoInherited = false;
};

// The store's key of an object: a file's host path (canonical), a registry key's physical path (folded, as the
// registry store names it: "HKEY_LOCAL_MACHINE\SOFTWARE\..."), a share's, service's or printer's name upper-cased.
// nullopt when there is no such object.
std::optional<std::string> objectKey(ObjectKind kind, std::string_view name);
// The object's descriptor: its stored one; a file, folder or registry key without one has what its folder (key)
// passes down to it from the nearest one above that holds a list. nullopt when it has none (or no such object).
std::optional<SecurityDescriptor> GetSecurity(ObjectKind kind, std::string_view name);
// Stores the descriptor: 0, 2 (no such object), 5 (the user may not change the object's DACL). A folder's new
// list then reaches the entries below it that are not protected (their inherited entries are made anew).
uint32_t SetSecurity(ObjectKind kind, std::string_view name, const SecurityDescriptor& sd);
// Stores `sd` for an object that has no descriptor of its own yet, as it is: no check, nothing passed down (what
// lies below takes it through inheritance). False when the object had one or does not exist.
bool storeIfMissing(ObjectKind kind, std::string_view name, const SecurityDescriptor& sd);
// Lays the lists a new Windows 7 gives its folders and registry hives (default_security.cpp) on the objects of
// the profile's machine that have none yet.
void layDefaultSecurity(const Profile& profile);
// Drops the stored descriptor of a share, service or printer by name (the object is gone).
void forgetSecurity(ObjectKind kind, std::string_view name);
// The descriptor a new one starts from: the owner (Administrators for an elevated administrator, else the user),
// no DACL.
SecurityDescriptor defaultDescriptor();

// "O:<owner>D:(A;<flags>;<mask>;;;<sid>)...", "D:NO_ACCESS_CONTROL" without a DACL, "D:" for an empty one, "D:P"
// before the entries of a protected one; the well-known SIDs by their two-letter aliases.
std::string toSddl(const SecurityDescriptor& sd);
// Whether a token holding `sids` gets every bit of `desired` (SYNCHRONIZE aside).
bool AccessCheck(const SecurityDescriptor& sd, uint32_t desired, const std::vector<std::string>& sids);

// The DACL a new file or folder takes from its parent folder's: the parent's entries that reach it (object
// inherit for a file; container inherit, or object inherit kept as inherit-only, for a folder; no-propagate
// stops after this level), marked inherited; CREATOR OWNER entries name `owner` instead.
std::vector<Ace> inheritedAces(const std::vector<Ace>& parent, bool folder, const std::string& owner);

// The service manager's check when a service is opened: whether the caller's token gets `access` on the service
// `name`; true when the service has no stored descriptor.
bool serviceAccessAllowed(std::string_view name, uint32_t access);
// The registry layer's check for the profile user; true when the key has no stored descriptor.
bool registryKeyAccessAllowed(std::string_view foldedPhysicalPath, uint32_t access);

// The file layer's check: whether the profile user gets `access` on the entry at `host` (existing or not) that
// the Windows path `via` reached. The entry's stored DACL decides, and when `via` goes through a share of this
// machine (\\<computer>\<share>\ or \\localhost\<share>\), the share's list must grant it too. Objects
// without a stored descriptor grant everything. kDelete is also granted by kFileDeleteChild on the parent folder.
// `isFolder`: whether the entry is a folder, when the caller knows (else it is looked at when that matters).
bool fileAccessAllowed(const WindowsPath& via, const std::filesystem::path& host, uint32_t access,
                       std::optional<bool> isFolder = std::nullopt);

// The same for an open: `access` on an existing entry, FILE_ADD_FILE on the folder of one about to be created.
bool openAllowed(const ResolvedPath& entry, uint32_t access);

// For one operation of the file layer that checks and records several entries (a copy: the source, the target's
// folder, the new file): the stores are looked at for changes once, at the scope's first check on this thread, as
// an operation's access is decided when it opens its files. Later checks in the scope use what that look found,
// until a write of this layer through a connection of its own, which makes the next check look again.
class OneLook {
 public:
  OneLook();
  ~OneLook();
  OneLook(const OneLook&) = delete;
  OneLook& operator=(const OneLook&) = delete;
};

// Inside a OneLook: the real path (every link followed) of `host`, which the caller read from a descriptor it holds
// open on it; the scope's checks of `host` take it as its key instead of looking it up.
void knownFileKey(const std::filesystem::path& host, std::string real);

// Keeping the store in step with the file layer. A new entry takes the DACL its folder passes on (or loses a
// stale one left at its name); a moved entry, and everything below a moved folder, takes its descriptor along;
// a deleted entry loses its own. Inside a RecordBatch (sqlite_store.h) the records of new entries share the
// batch's transaction. newFileEntry answers false when the entry's record (or one a batch held) could not be
// written.
bool newFileEntry(const std::filesystem::path& host, bool folder);
void fileEntryMoved(const std::filesystem::path& from, const std::filesystem::path& to);
void fileEntryDeleted(const std::filesystem::path& host);

// The machine's printers (a small table of their names).
std::vector<std::string> printers();
void addPrinter(std::string_view name);

}  // namespace platform::machine::security
