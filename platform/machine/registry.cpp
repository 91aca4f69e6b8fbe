// The Win32-shaped registry over the store: handles, predefined roots, sub-key paths and the WOW64 views.
#include "platform/machine/registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/security.h"
#include "platform/machine/registry_store.h"

namespace platform::machine {
namespace {

using store::Name;

using store::kMaxKeyNameLength;
using store::kMaxValueNameLength;
constexpr uint32_t kViewMask = kKeyWow64_64Key | kKeyWow64_32Key;
// Access bits that ask for a change: KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE, WRITE_DAC,
// WRITE_OWNER, GENERIC_WRITE, GENERIC_ALL, MAXIMUM_ALLOWED.
constexpr uint32_t kWriteBits = 0x0002 | 0x0004 | 0x0020 | 0x00010000 | 0x00040000 | 0x00080000 | 0x40000000 |
                                0x10000000 | 0x02000000;
constexpr uint32_t kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericAll = 0x10000000,
                   kMaximumAllowed = 0x02000000;

// The keys WOW64 affects, as Windows 7 and Windows Server 2008 R2 keep them (names upper-cased).
// Sub-keys of HKLM\SOFTWARE\Classes and of HKCU\Software\Classes that have a 32-bit copy of their own; the
// rest of Classes is shared by both views.
constexpr std::string_view kRedirectedClasses[] = {"CLSID", "DIRECTSHOW", "INTERFACE", "MEDIA TYPE",
                                                   "MEDIAFOUNDATION"};
// Keys below the redirected HKLM\SOFTWARE that both views share, with everything below them.
constexpr std::string_view kSharedSoftwareKeys[] = {
    "CLIENTS",
    "MICROSOFT\\COM3",
    "MICROSOFT\\CRYPTOGRAPHY\\CALAIS\\CURRENT",
    "MICROSOFT\\CRYPTOGRAPHY\\CALAIS\\READERS",
    "MICROSOFT\\CRYPTOGRAPHY\\SERVICES",
    "MICROSOFT\\CTF\\SYSTEMSHARED",
    "MICROSOFT\\CTF\\TIP",
    "MICROSOFT\\DFS",
    "MICROSOFT\\DRIVER SIGNING",
    "MICROSOFT\\ENTERPRISECERTIFICATES",
    "MICROSOFT\\EVENTSYSTEM",
    "MICROSOFT\\MSMQ",
    "MICROSOFT\\NON-DRIVER SIGNING",
    "MICROSOFT\\NOTEPAD\\DEFAULTFONTS",
    "MICROSOFT\\OLE",
    "MICROSOFT\\RAS",
    "MICROSOFT\\RPC",
    "MICROSOFT\\SHARED TOOLS\\MSINFO",
    "MICROSOFT\\SYSTEMCERTIFICATES",
    "MICROSOFT\\TERMSERVLICENSING",
    "MICROSOFT\\TRANSACTION SERVER",  // the COM+ key's name; Microsoft's table spells it without the blank
    "MICROSOFT\\TRANSACTIONSERVER",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\CONTROL PANEL\\CURSORS\\SCHEMES",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\AUTOPLAYHANDLERS",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\DRIVEICONS",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\KINDMAP",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\GROUP POLICY",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\PREVIEWHANDLERS",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\SETUP",
    "MICROSOFT\\WINDOWS\\CURRENTVERSION\\TELEPHONY\\LOCATIONS",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\CONSOLE",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTDPI",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTLINK",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTMAPPER",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTSUBSTITUTES",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\GRE_INITIALIZE",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\IMAGE FILE EXECUTION OPTIONS",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\LANGUAGE PACK",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\NETWORKCARDS",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PERFLIB",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PORTS",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PRINT",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PROFILELIST",
    "MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\TIME ZONES",
    "POLICIES",
    "REGISTEREDAPPLICATIONS",
};
// Sub-keys of HKLM\SOFTWARE\Classes\Wow6432Node that are links to the shared keys of the same name in Classes.
constexpr std::string_view kClassesLinks[] = {"APPID", "PROTOCOLS", "TYPELIB"};
constexpr std::string_view kWow64Node = "Wow6432Node";

std::vector<Name> names(std::initializer_list<std::string_view> parts) {
  std::vector<Name> out;
  for (auto part : parts) out.push_back(store::makeName(part));
  return out;
}

// What the registry takes from the profile, refreshed when the profile changes.
struct Machine {
  bool machine64 = true;
  bool defaultView32 = true;
  bool elevated = true;
  std::string userSid;
};

std::mutex machineMutex;
std::shared_ptr<const Machine> cachedMachine;
uint64_t cachedMachineVersion = 0;
std::atomic<int> bitnessOverride{0};

// The machine as the profile describes it; nullptr (with the reason in store::lastError) when the profile file
// cannot be read, so that registry calls answer an error instead of throwing.
std::shared_ptr<const Machine> machine() {
  std::lock_guard lock(machineMutex);
  uint64_t version = currentProfileVersion();
  if (!cachedMachine || cachedMachineVersion != version) {
    Profile profile;
    try {
      profile = currentProfile();
    } catch (const std::exception& e) {
      store::setLastError(e.what());
      return nullptr;
    }
    auto m = std::make_shared<Machine>();
    int bits = bitnessOverride.load() ? bitnessOverride.load() : profile.processBits;
    m->machine64 = profile.machine64Bit;
    m->defaultView32 = profile.machine64Bit && bits == 32;
    m->elevated = profile.elevated;
    m->userSid = profile.userSid;
    if (m->machine64) {
      // A 64-bit Windows always has the roots of its 32-bit view.
      store::Key ignored;
      bool created = false;
      store::createKey(names({store::kMachineHive, "SOFTWARE", kWow64Node}), &ignored, &created);
      store::createKey(names({store::kMachineHive, "SOFTWARE", "Classes", kWow64Node}), &ignored, &created);
    }
    cachedMachine = std::move(m);
    cachedMachineVersion = version;
  }
  return cachedMachine;
}

struct OpenKey {
  std::vector<Name> components;  // physical path from the hive root
  store::Key key;
  bool view32 = false;
  bool explicitView = false;
  uint32_t access = 0;
  uint64_t generation = 0;
};

std::mutex handlesMutex;
std::unordered_map<HKEY, OpenKey> handles;
HKEY nextHandle = 0x1000;


bool isPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ||
         key == HKEY_CURRENT_CONFIG;
}

std::vector<Name> predefinedPath(HKEY key, const Machine& m) {
  switch (key) {
    case HKEY_LOCAL_MACHINE: return names({store::kMachineHive});
    case HKEY_USERS: return names({store::kUsersHive});
    case HKEY_CLASSES_ROOT: return names({store::kMachineHive, "SOFTWARE", "Classes"});
    case HKEY_CURRENT_USER: return names({store::kUsersHive, m.userSid});
    case HKEY_CURRENT_CONFIG:
      return names({store::kMachineHive, "SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"});
    default: return {};
  }
}

// Where a call starts: an open handle or a predefined root.
struct Base {
  OpenKey open;
  bool predefined = false;
};

long resolve(HKEY key, const Machine& m, Base* base) {
  if (isPredefined(key)) {
    base->predefined = true;
    base->open.components = predefinedPath(key, m);
    base->open.access = kKeyAllAccess;
    base->open.generation = machineRootGeneration();
    return kErrorSuccess;
  }
  std::lock_guard lock(handlesMutex);
  auto found = handles.find(key);
  if (found == handles.end() || found->second.generation != machineRootGeneration()) return kErrorInvalidHandle;
  base->open = found->second;
  return kErrorSuccess;
}

// The store key of a base. The current user's key always exists, as the loaded hive does on Windows.
long baseKey(Base& base, store::Intent intent) {
  if (!base.predefined) return kErrorSuccess;
  static std::mutex ensuredMutex;
  static std::set<std::pair<uint64_t, std::string>> ensured;
  const auto& c = base.open.components;
  if (c.size() == 2 && c[0].folded == store::foldName(store::kUsersHive)) {
    std::lock_guard lock(ensuredMutex);
    auto tag = std::make_pair(machineRootGeneration(), c[1].folded);
    if (!ensured.count(tag)) {
      bool created = false;
      long status = store::createKey(c, &base.open.key, &created);
      if (status != kErrorSuccess) return status;
      ensured.insert(tag);
      return kErrorSuccess;
    }
  }
  return store::openKey(c, intent, &base.open.key);
}

// Splits a sub-key path into names. Empty components (doubled or trailing backslashes) are skipped.
long parseSubKey(std::string_view subKey, std::vector<Name>* out) {
  subKey = subKey.substr(0, subKey.find('\0'));
  if (!subKey.empty() && subKey.front() == '\\') return kErrorBadPathname;
  while (!subKey.empty()) {
    auto slash = subKey.find('\\');
    auto part = subKey.substr(0, slash);
    if (part.size() > kMaxKeyNameLength) return kErrorInvalidParameter;
    if (!part.empty()) out->push_back(store::makeName(part));
    subKey = slash == std::string_view::npos ? std::string_view() : subKey.substr(slash + 1);
  }
  return kErrorSuccess;
}

bool is(const Name& name, std::string_view upper) { return name.folded == upper; }

template <typename List>
bool listed(const List& list, const Name& name) {
  return std::find(std::begin(list), std::end(list), name.folded) != std::end(list);
}

// The path below HKLM\SOFTWARE (from component `at` on) lies in a key that both views share.
bool sharedSoftwareKey(const std::vector<Name>& c, size_t at) {
  std::string path;
  for (size_t i = at; i < c.size(); ++i) {
    if (i > at) path += '\\';
    path += c[i].folded;
    for (std::string_view key : kSharedSoftwareKeys)
      if (path == key) return true;
  }
  return false;
}

// A Classes key at component `classes`: in the 32-bit view its redirected sub-keys get their own copy below
// Classes\Wow6432Node; the links Classes\Wow6432Node\{AppID, PROTOCOLS, TypeLib} name the shared keys.
void redirectClasses(std::vector<Name>& c, size_t classes, bool view32) {
  const size_t sub = classes + 1;
  if (c.size() > sub + 1 && is(c[sub], "WOW6432NODE") && listed(kClassesLinks, c[sub + 1])) {
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(sub));
    return;
  }
  if (view32 && c.size() > sub && listed(kRedirectedClasses, c[sub]))
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(sub), store::makeName(kWow64Node));
}

// Applies the WOW64 redirection to a physical path, by Windows 7's table. The 32-bit view of HKLM\SOFTWARE is
// HKLM\SOFTWARE\Wow6432Node, except for the shared keys listed above; in HKLM\SOFTWARE\Classes and in every
// user's Software\Classes only the redirected sub-keys have a 32-bit copy, below Classes\Wow6432Node.
// HKLM\SOFTWARE\Wow6432Node\Classes is the 32-bit view of Classes in either view. Paths that already name
// Wow6432Node stay as they are, but for the links of Classes\Wow6432Node.
void redirect(std::vector<Name>& c, bool view32, const Machine& m) {
  if (!m.machine64 || c.size() < 2) return;
  if (is(c[0], "HKEY_USERS")) {
    if (c.size() >= 4 && is(c[2], "SOFTWARE") && is(c[3], "CLASSES")) redirectClasses(c, 3, view32);
    return;
  }
  if (!is(c[0], "HKEY_LOCAL_MACHINE") || !is(c[1], "SOFTWARE")) return;
  if (c.size() >= 4 && is(c[2], "WOW6432NODE") && is(c[3], "CLASSES")) {
    c.erase(c.begin() + 2);
    view32 = true;
  }
  if (c.size() >= 3 && is(c[2], "CLASSES")) {
    redirectClasses(c, 2, view32);
    return;
  }
  if (!view32) return;
  if (c.size() >= 3 && (is(c[2], "WOW6432NODE") || sharedSoftwareKey(c, 2))) return;
  c.insert(c.begin() + 2, store::makeName(kWow64Node));
}

uint32_t expandAccess(uint32_t sam) {
  if (sam & (kGenericAll | kMaximumAllowed)) sam |= kKeyAllAccess;
  if (sam & kGenericRead) sam |= kKeyRead;
  if (sam & kGenericWrite) sam |= kKeyWrite;
  return sam;
}

bool underMachineHive(const std::vector<Name>& c) { return !c.empty() && is(c[0], "HKEY_LOCAL_MACHINE"); }

thread_local int systemAccessDepth = 0;

// A user who is not elevated may read the machine's keys but not change them.
bool deniedByElevation(const std::vector<Name>& c, const Machine& m) {
  return !m.elevated && systemAccessDepth == 0 && underMachineHive(c);
}

// The full path of `subKey` below `base` in the view that `sam` (or the base) selects.
long targetPath(const Base& base, std::string_view subKey, uint32_t sam, const Machine& m,
                std::vector<Name>* path, bool* view32, bool* explicitView) {
  if ((sam & kViewMask) == kViewMask) return kErrorInvalidParameter;
  *path = base.open.components;
  if (long status = parseSubKey(subKey, path); status != kErrorSuccess) return status;
  *explicitView = (sam & kViewMask) != 0 || base.open.explicitView;
  if (sam & kKeyWow64_64Key)
    *view32 = false;
  else if (sam & kKeyWow64_32Key)
    *view32 = true;
  else
    *view32 = base.open.explicitView ? base.open.view32 : m.defaultView32;
  *view32 = *view32 && m.machine64;
  redirect(*path, *view32, m);
  return kErrorSuccess;
}

HKEY addHandle(OpenKey open) {
  std::lock_guard lock(handlesMutex);
  HKEY handle = nextHandle;
  nextHandle += 4;
  handles.emplace(handle, std::move(open));
  return handle;
}

// Keys that hold the hives and the predefined roots together: they are never deleted.
bool isProtected(const std::vector<Name>& c, const Machine& m) {
  if (c.size() <= 1) return true;
  if (is(c[0], "HKEY_LOCAL_MACHINE")) {
    if (c.size() == 2) return is(c[1], "SOFTWARE") || is(c[1], "SYSTEM");
    if (c.size() == 3 && is(c[1], "SOFTWARE") && is(c[2], "CLASSES")) return true;
    return store::joinFolded(c) == store::joinFolded(predefinedPath(HKEY_CURRENT_CONFIG, m));
  }
  return c.size() == 2 && (c[1].folded == store::foldName(m.userSid) || is(c[1], ".DEFAULT"));
}

// The open key of a handle for a value or enumeration call, with the access the call needs.
long keyFor(HKEY key, uint32_t need, store::Intent intent, store::Key* out) {
  auto m = machine();
  if (!m) return kErrorRegistryIoFailed;
  if (!isPredefined(key)) {
    // An open handle is checked where it is kept: only its store key is copied out, not its path.
    std::lock_guard lock(handlesMutex);
    auto found = handles.find(key);
    if (found == handles.end() || found->second.generation != machineRootGeneration()) return kErrorInvalidHandle;
    const OpenKey& open = found->second;
    if (need && (expandAccess(open.access) & need) != need) return kErrorAccessDenied;
    if (intent == store::Intent::Write && deniedByElevation(open.components, *m)) return kErrorAccessDenied;
    *out = open.key;
    return kErrorSuccess;
  }
  Base base;
  if (long status = resolve(key, *m, &base); status != kErrorSuccess) return status;
  if (need && (expandAccess(base.open.access) & need) != need) return kErrorAccessDenied;
  if (intent == store::Intent::Write && deniedByElevation(base.open.components, *m)) return kErrorAccessDenied;
  if (long status = baseKey(base, intent); status != kErrorSuccess) return status;
  *out = base.open.key;
  return kErrorSuccess;
}

long openOrCreate(HKEY key, std::string_view subKey, uint32_t samDesired, HKEY* result, bool create,
                  uint32_t* disposition) {
  if (result == nullptr) return kErrorInvalidParameter;
  auto m = machine();
  if (!m) return kErrorRegistryIoFailed;
  Base base;
  if (long status = resolve(key, *m, &base); status != kErrorSuccess) return status;
  OpenKey open;
  if (long status = targetPath(base, subKey, samDesired, *m, &open.components, &open.view32, &open.explicitView);
      status != kErrorSuccess)
    return status;
  open.access = expandAccess(samDesired);
  open.generation = base.open.generation;
  const bool write = create || (open.access & kWriteBits);
  if (write && deniedByElevation(open.components, *m)) return kErrorAccessDenied;
  // A key with a stored access list (security.h) is opened only with the rights it grants the user.
  if (systemAccessDepth == 0 && !security::registryKeyAccessAllowed(store::joinFolded(open.components), open.access))
    return kErrorAccessDenied;
  if (base.predefined && open.components.size() == 2 && is(open.components[0], "HKEY_USERS")) {
    if (long status = baseKey(base, store::Intent::Read); status != kErrorSuccess) return status;
  }
  long status;
  if (create) {
    bool created = false;
    status = store::createKey(open.components, &open.key, &created);
    if (status == kErrorSuccess && disposition)
      *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
  } else {
    status = store::openKey(open.components, write ? store::Intent::Write : store::Intent::Read, &open.key);
  }
  if (status != kErrorSuccess) return status;
  *result = addHandle(std::move(open));
  return kErrorSuccess;
}

long deleteKeyAt(HKEY key, std::string_view subKey, uint32_t samDesired, bool tree) {
  auto m = machine();
  if (!m) return kErrorRegistryIoFailed;
  Base base;
  if (long status = resolve(key, *m, &base); status != kErrorSuccess) return status;
  std::vector<Name> path;
  bool view32 = false, explicitView = false;
  uint32_t view = tree ? (base.open.explicitView ? (base.open.view32 ? kKeyWow64_32Key : kKeyWow64_64Key) : 0)
                       : samDesired & kViewMask;
  if (long status = targetPath(base, subKey, view, *m, &path, &view32, &explicitView); status != kErrorSuccess)
    return status;
  if (deniedByElevation(path, *m)) return kErrorAccessDenied;
  const bool contentsOnly = tree && path.size() == base.open.components.size();
  if (!contentsOnly && isProtected(path, *m)) return kErrorAccessDenied;
  return store::deleteKey(path, tree, contentsOnly);
}

}  // namespace

namespace store {
SystemAccessScope::SystemAccessScope() { ++systemAccessDepth; }
SystemAccessScope::~SystemAccessScope() { --systemAccessDepth; }
bool inSystemAccess() { return systemAccessDepth > 0; }
}  // namespace store

long RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t, uint32_t samDesired, HKEY* result) {
  return openOrCreate(key, subKey, samDesired, result, false, nullptr);
}

long RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t, uint32_t samDesired, HKEY* result,
                    uint32_t* disposition) {
  return openOrCreate(key, subKey, samDesired, result, true, disposition);
}

long RegQueryKeyPath(HKEY key, std::string* foldedPath) {
  auto m = machine();
  if (!m) return kErrorRegistryIoFailed;
  Base base;
  if (long status = resolve(key, *m, &base); status != kErrorSuccess) return status;
  if (foldedPath) *foldedPath = store::joinFolded(base.open.components);
  return kErrorSuccess;
}

long RegCloseKey(HKEY key) {
  if (isPredefined(key)) return kErrorSuccess;
  std::lock_guard lock(handlesMutex);
  return handles.erase(key) ? kErrorSuccess : kErrorInvalidHandle;
}

long RegQueryValueEx(HKEY key, std::string_view valueName, RegType* type, uint8_t* data, uint32_t* size) {
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  store::Key k;
  if (long status = keyFor(key, kKeyQueryValue, store::Intent::Read, &k); status != kErrorSuccess) return status;
  uint32_t storedType = 0;
  std::vector<uint8_t> bytes;
  valueName = valueName.substr(0, valueName.find('\0'));
  if (long status = store::queryValue(k, store::foldName(valueName), &storedType, &bytes); status != kErrorSuccess)
    return status;
  if (type) *type = static_cast<RegType>(storedType);
  if (size == nullptr) return kErrorSuccess;
  const auto needed = static_cast<uint32_t>(bytes.size());
  if (data == nullptr) {
    *size = needed;
    return kErrorSuccess;
  }
  if (*size < needed) {
    *size = needed;
    return kErrorMoreData;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return kErrorSuccess;
}

long RegSetValueEx(HKEY key, std::string_view valueName, RegType type, const uint8_t* data, uint32_t size) {
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  valueName = valueName.substr(0, valueName.find('\0'));
  if (valueName.size() > kMaxValueNameLength) return kErrorInvalidParameter;
  store::Key k;
  if (long status = keyFor(key, kKeySetValue, store::Intent::Write, &k); status != kErrorSuccess) return status;
  return store::setValue(k, store::makeName(valueName), static_cast<uint32_t>(type), data, size);
}

long RegReplaceValue(HKEY key, std::string_view valueName, RegType type, const uint8_t* data, uint32_t size,
                     const std::function<bool(bool existed, RegType type, std::string_view data)>& before) {
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  valueName = valueName.substr(0, valueName.find('\0'));
  if (valueName.size() > kMaxValueNameLength) return kErrorInvalidParameter;
  store::Key k;
  if (long status = keyFor(key, kKeySetValue | kKeyQueryValue, store::Intent::Write, &k); status != kErrorSuccess)
    return status;
  return store::replaceValue(k, store::makeName(valueName), static_cast<uint32_t>(type), data, size,
                             [&](bool existed, uint32_t oldType, std::string_view oldData) {
                               return before(existed, static_cast<RegType>(oldType), oldData);
                             });
}

long RegDeleteValue(HKEY key, std::string_view valueName) {
  store::Key k;
  if (long status = keyFor(key, kKeySetValue, store::Intent::Write, &k); status != kErrorSuccess) return status;
  valueName = valueName.substr(0, valueName.find('\0'));
  return store::deleteValue(k, store::foldName(valueName));
}

long RegDeleteKeyEx(HKEY key, std::string_view subKey, uint32_t samDesired) {
  return deleteKeyAt(key, subKey, samDesired, false);
}

long RegDeleteTree(HKEY key, std::string_view subKey) { return deleteKeyAt(key, subKey, 0, true); }

long RegEnumKeyEx(HKEY key, uint32_t index, std::string* name) {
  if (name == nullptr) return kErrorInvalidParameter;
  store::Key k;
  if (long status = keyFor(key, 0, store::Intent::Read, &k); status != kErrorSuccess) return status;
  return store::enumKey(k, index, name);
}

long RegEnumValue(HKEY key, uint32_t index, std::string* name, RegType* type, std::vector<uint8_t>* data) {
  store::Key k;
  if (long status = keyFor(key, kKeyQueryValue, store::Intent::Read, &k); status != kErrorSuccess) return status;
  uint32_t storedType = 0;
  long status = store::enumValue(k, index, name, &storedType, data);
  if (status == kErrorSuccess && type) *type = static_cast<RegType>(storedType);
  return status;
}

long RegQueryInfoKey(HKEY key, RegKeyInfo* info) {
  if (info == nullptr) return kErrorInvalidParameter;
  store::Key k;
  if (long status = keyFor(key, kKeyQueryValue, store::Intent::Read, &k); status != kErrorSuccess) return status;
  return store::queryInfo(k, info);
}

bool splitKeyPath(std::string_view fullPath, HKEY* root, std::string* subKey) {
  auto slash = fullPath.find('\\');
  std::string head = store::foldName(fullPath.substr(0, slash));
  struct Alias { std::string_view shortName, longName; HKEY key; };
  static constexpr Alias aliases[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKU", "HKEY_USERS", HKEY_USERS},
      {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& alias : aliases) {
    if (head != alias.shortName && head != alias.longName) continue;
    *root = alias.key;
    *subKey = slash == std::string_view::npos ? std::string() : std::string(fullPath.substr(slash + 1));
    return true;
  }
  return false;
}

std::string rootName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return {};
  }
}

void setProcessBitness(int bits) {
  bitnessOverride.store(bits == 32 || bits == 64 ? bits : 0);
  std::lock_guard lock(machineMutex);
  cachedMachine.reset();
}

int processBitness() {
  if (int bits = bitnessOverride.load()) return bits;
  auto m = machine();
  return m && !m->defaultView32 && m->machine64 ? 64 : 32;
}

namespace {
long denialPath(std::string_view fullPath, std::vector<Name>* path) {
  HKEY root;
  std::string subKey;
  if (!splitKeyPath(fullPath, &root, &subKey)) return kErrorInvalidParameter;
  auto m = machine();
  if (!m) return kErrorRegistryIoFailed;
  *path = predefinedPath(root, *m);
  return parseSubKey(subKey, path);
}
}  // namespace

long denyRegistryAccess(std::string_view fullPath, bool writesOnly) {
  std::vector<Name> path;
  if (long status = denialPath(fullPath, &path); status != kErrorSuccess) return status;
  return store::setDenied(path, writesOnly);
}

long allowRegistryAccess(std::string_view fullPath) {
  if (fullPath.empty()) return store::clearDenied({});
  std::vector<Name> path;
  if (long status = denialPath(fullPath, &path); status != kErrorSuccess) return status;
  return store::clearDenied(path);
}

}  // namespace platform::machine
