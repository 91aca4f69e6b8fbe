#include "tools/machine/machine_tool.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include <charconv>
#include <functional>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/db/server_locator.h"
#include "platform/db/sql_logins.h"
#include "platform/machine/assembly_cache.h"
#include "platform/machine/drives.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/restart.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/root_file.h"
#include "platform/machine/services.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/installer.h"
#include "platform/text/ansi_codepage.h"
#include "tools/machine/iis_tool.h"
#include "tools/machine/reg_export.h"
#include "tools/machine/stores_tool.h"
#include "tools/machine/snapshot.h"

namespace machine_tool {
namespace pm = platform::machine;
namespace {

constexpr const char* kUsage =
    "usage: machine init [ROOT]\n"
    "       machine reg query KEY [VALUE] [/reg:32|/reg:64]\n"
    "       machine reg set KEY VALUE TYPE DATA [/reg:32|/reg:64]\n"
    "       machine reg delete KEY [VALUE] [/reg:32|/reg:64]\n"
    "       machine reg export KEY [FILE] [/reg:32|/reg:64]\n"
    "       machine reg deny KEY [/writes]      (test hook: access denied at KEY and below)\n"
    "       machine reg allow [KEY]             (lift one denial, or all)\n"
    "       machine profile [KEY=VALUE...]\n"
    "       machine path WINPATH\n"
    "       machine drive list\n"
    "       machine drive add LETTER HOSTFOLDER [TYPE]   (map an absolute host folder; TYPE fixed (default),\n"
    "                                            removable, cdrom, network or ramdisk)\n"
    "       machine drive remove LETTER         (a mapped drive; the host folder stays)\n"
    "       machine restart                 (a boot: pending file operations, then the automatic services)\n"    "       machine stop                        (a shut-down: stops every running service)\n"
    "       machine services [list] | show NAME | start|stop|pause|continue|delete NAME | stop --all\n"
    "       machine services config NAME start=auto|demand|disabled\n"
    "       machine accounts                    (the local users and groups with their members)\n"
    "       machine restore [list] | fail STATUS  (the restore points; a status every request then fails with)\n"
    "       machine tasks [list] | show NAME | run NAME  (the scheduled tasks; a task's XML; start its program)\n"
    "       machine clock [show] | set YYYY-MM-DDTHH:MM[:SS] | reset  (the machine's clock, local time)\n"
    "       machine shares                      (the network shares)\n"
    "       machine acl show [file|share|key|service|printer] OBJECT  (owner and access list as SDDL)\n"
    "       machine iis list | export       (the web server's metabase keys; export with their properties)\n"
    "       machine iis get PATH [PROPERTY] (a key's own properties, or one property as the key sees it)\n"
    "       machine lnk show FILE               (a shortcut file's fields)\n"
    "       machine msi products                (the products the Windows Installer knows)\n"
    "       machine gac [NAME]                  (the assemblies in the global assembly cache)\n"
    "       machine assembly FILE KEY=VALUE...  (writes an assembly file: name, version, culture, publicKeyToken,\n"
    "                                            architecture, runtime, class=ProgID|{CLSID}|Class,\n"
    "                                            installer=KEY|NAME|DATA)\n"
    "       machine gdf FILE GDFXML             (writes a game binary carrying the game definition file GDFXML)\n"
    "       machine sqlserver create SERVER     (a SQL Server stand-in: a folder of SQLite databases)\n"
    "       machine sqlserver database SERVER NAME\n"
    "       machine sqlserver login SERVER NAME (password: the first line of stdin; logins make the server check them)\n"
    "       machine sqlserver droplogin SERVER NAME\n"
    "       machine sqlserver logins SERVER\n"
    "       machine hold FILE [/image]          (keeps FILE open without sharing, or as a running image, until killed)\n"
    "       machine snapshot [FILE] [/skip:WINPATH|KEY]...  (registry and drive files with their SHA-256, for diff)\n"
    "KEY is a full path (HKLM\\SOFTWARE\\...); VALUE \"\" is the default value; TYPE is REG_SZ, REG_EXPAND_SZ,\n"
    "REG_MULTI_SZ (items separated by \\0), REG_DWORD, REG_QWORD (decimal or 0x hex), REG_BINARY or REG_NONE\n"
    "(hex digits). The machine root is $QEL_MACHINE_ROOT (default ~/.local/share/quillon/machine); every command\n"
    "but init needs a root that `machine init` made. Services are processes: one started by `machine services\n"
    "start`, `machine restart` or a setup outlives the command that started it (its output goes to the root's\n"
    "services/NAME.log), until it is stopped or `machine stop` stops them all.\n";

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

// Text of an argument that Windows-1252 cannot hold faithfully: the machine stores none of it.
struct UnstorableText {
  std::string argument, character;
};

// "日 (U+65E5)": the first character of a UTF-8 argument that code page 1252 has no byte for.
std::string firstUnstorableCharacter(const std::string& utf8) {
  const std::u16string units = platform::text::Utf8ToUtf16(utf8);
  for (size_t i = 0; i < units.size(); ++i) {
    const bool pair = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
    const char32_t cp = pair ? 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00) : units[i];
    if (!platform::text::UnicodeToAnsiChar(cp)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      return platform::text::Utf16ToUtf8(units.substr(i, pair ? 2 : 1)) + " (" + hex + ")";
    }
    if (pair) ++i;
  }
  return "U+FFFD";  // not reached: TryUtf8ToAnsi failed on a character
}

// The Windows-1252 form of a UTF-8 argument; throws UnstorableText when it has none.
std::string ansi(const std::string& utf8) {
  if (auto text = platform::text::TryUtf8ToAnsi(utf8)) return *text;
  throw UnstorableText{utf8, firstUnstorableCharacter(utf8)};
}
std::string utf8(const std::string& ansiText) { return platform::text::AnsiToUtf8(ansiText); }

struct Status {
  long code;
  std::string message(const char* action) const {
    if (code == pm::kErrorFileNotFound) return kNotFound;
    if (code == pm::kErrorAccessDenied) return "ERROR: Access is denied.\n";
    if (code == pm::kErrorInvalidParameter) return "ERROR: The parameter is incorrect.\n";
    std::string text = std::string("ERROR: ") + action + " failed with status " + std::to_string(code);
    std::string detail = pm::store::lastError();
    return text + (detail.empty() ? "" : " (" + detail + ")") + ".\n";
  }
};

// Takes /reg:32 and /reg:64 out of the arguments; false for a bad switch.
bool takeView(std::vector<std::string>& args, uint32_t* view, std::ostream& err) {
  *view = pm::kKeyWow64_64Key;  // like reg.exe on 64-bit Windows
  for (auto it = args.begin(); it != args.end();) {
    if (it->rfind("/reg:", 0) != 0 && it->rfind("/REG:", 0) != 0) {
      ++it;
      continue;
    }
    std::string bits = it->substr(5);
    if (bits != "32" && bits != "64") {
      err << "ERROR: Invalid switch " << *it << " (use /reg:32 or /reg:64).\n";
      return false;
    }
    *view = bits == "32" ? pm::kKeyWow64_32Key : pm::kKeyWow64_64Key;
    it = args.erase(it);
  }
  return true;
}

bool splitKey(const std::string& fullPath, pm::HKEY* root, std::string* subKey, std::ostream& err) {
  if (pm::splitKeyPath(ansi(fullPath), root, subKey)) return true;
  err << "ERROR: Invalid key name \"" << fullPath << "\" (it must begin with HKLM, HKCU, HKCR, HKU or HKCC).\n";
  return false;
}

bool parseNumber(const std::string& text, uint64_t* value) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value, base);
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

bool parseHex(const std::string& text, std::vector<uint8_t>* bytes) {
  std::string digits;
  for (char c : text)
    if (c != ',' && c != ' ') digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    if (ec != std::errc() || end != digits.data() + i + 2) return false;
    bytes->push_back(uint8_t(value));
  }
  return true;
}

// The bytes that `reg add` would store for DATA of TYPE (text in Windows-1252 with its terminator).
bool encodeData(pm::RegType type, const std::string& data, std::vector<uint8_t>* bytes, std::ostream& err) {
  auto fail = [&](const char* expected) {
    err << "ERROR: \"" << data << "\" is not " << expected << ".\n";
    return false;
  };
  switch (type) {
    case pm::RegType::Sz:
    case pm::RegType::ExpandSz: {
      std::string text = ansi(data);
      bytes->assign(text.begin(), text.end());
      bytes->push_back(0);
      return true;
    }
    case pm::RegType::MultiSz: {
      std::string text = ansi(data);
      for (size_t start = 0;;) {
        size_t sep = text.find("\\0", start);
        std::string item = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!item.empty()) {
          bytes->insert(bytes->end(), item.begin(), item.end());
          bytes->push_back(0);
        }
        if (sep == std::string::npos) break;
        start = sep + 2;
      }
      bytes->push_back(0);
      return true;
    }
    case pm::RegType::Dword:
    case pm::RegType::Qword: {
      uint64_t value = 0;
      if (!parseNumber(data, &value)) return fail("a number");
      size_t size = type == pm::RegType::Dword ? 4 : 8;
      if (size == 4 && value > 0xFFFFFFFFull) return fail("a 32-bit number");
      bytes->resize(size);
      std::memcpy(bytes->data(), &value, size);
      return true;
    }
    default:
      if (!parseHex(data, bytes)) return fail("hexadecimal bytes");
      return true;
  }
}

void printValue(std::ostream& out, const std::string& name, pm::RegType type, const std::vector<uint8_t>& data) {
  out << "    " << (name.empty() ? "(Default)" : utf8(name)) << "    " << typeName(type) << "    "
      << utf8(showData(type, data)) << "\n";
}

int regQuery(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  uint32_t view;
  if (!takeView(args, &view, err)) return 2;
  if (args.empty() || args.size() > 2) return err << kUsage, 2;
  pm::HKEY root;
  std::string subKey;
  if (!splitKey(args[0], &root, &subKey, err)) return 2;
  pm::HKEY key = 0;
  if (long status = pm::RegOpenKeyEx(root, subKey, 0, pm::kKeyRead | view, &key); status != pm::kErrorSuccess)
    return err << Status{status}.message("open"), 1;
  out << "\n" << args[0] << "\n";
  int code = 0;
  if (args.size() == 2) {
    std::string name = ansi(args[1]);
    pm::RegType type{};
    uint32_t size = 0;
    long status = pm::RegQueryValueEx(key, name, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (status == pm::kErrorSuccess) status = pm::RegQueryValueEx(key, name, &type, data.data(), &size);
    if (status == pm::kErrorSuccess)
      printValue(out, name, type, data);
    else
      err << Status{status}.message("query"), code = 1;
  } else {
    std::string name;
    pm::RegType type{};
    std::vector<uint8_t> data;
    for (uint32_t i = 0; pm::RegEnumValue(key, i, &name, &type, &data) == pm::kErrorSuccess; ++i)
      printValue(out, name, type, data);
    out << "\n";
    for (uint32_t i = 0; pm::RegEnumKeyEx(key, i, &name) == pm::kErrorSuccess; ++i)
      out << args[0] << "\\" << utf8(name) << "\n";
  }
  pm::RegCloseKey(key);
  return code;
}

// The shallowest level of subKey that does not exist yet; empty when the whole key exists.
std::string firstMissingLevel(pm::HKEY root, const std::string& subKey, uint32_t view) {
  for (size_t end = 0;; ++end) {
    end = subKey.find('\\', end);
    const std::string prefix = subKey.substr(0, end);
    pm::HKEY key = 0;
    if (!prefix.empty() && pm::RegOpenKeyEx(root, prefix, 0, pm::kKeyRead | view, &key) != pm::kErrorSuccess)
      return prefix;
    if (key) pm::RegCloseKey(key);
    if (end == std::string::npos) return {};
  }
}

// Deletes a key with everything below it: its contents first, then the key itself.
long deleteWholeKey(pm::HKEY root, const std::string& subKey, uint32_t view) {
  pm::HKEY key = 0;
  long status = pm::RegOpenKeyEx(root, subKey, 0, pm::kKeyAllAccess | view, &key);
  if (status == pm::kErrorSuccess) {
    status = pm::RegDeleteTree(key, "");
    pm::RegCloseKey(key);
  }
  if (status == pm::kErrorSuccess) status = pm::RegDeleteKeyEx(root, subKey, view);
  return status;
}

int regSet(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  uint32_t view;
  if (!takeView(args, &view, err)) return 2;
  if (args.size() != 4) return err << kUsage, 2;
  pm::HKEY root;
  std::string subKey;
  if (!splitKey(args[0], &root, &subKey, err)) return 2;
  pm::RegType type;
  if (!parseTypeName(args[2], &type)) return err << "ERROR: Unknown value type " << args[2] << ".\n", 2;
  std::vector<uint8_t> data;
  if (!encodeData(type, args[3], &data, err)) return 2;
  const std::string valueName = ansi(args[1]);
  const std::string missing = firstMissingLevel(root, subKey, view);
  pm::HKEY key = 0;
  if (long status = pm::RegCreateKeyEx(root, subKey, 0, pm::kKeyAllAccess | view, &key);
      status != pm::kErrorSuccess)
    return err << Status{status}.message("create"), 1;
  long status = pm::RegSetValueEx(key, valueName, type, data.data(), uint32_t(data.size()));
  pm::RegCloseKey(key);
  if (status != pm::kErrorSuccess) {
    // A failed set leaves nothing behind, not even the keys it created on the way.
    if (!missing.empty()) deleteWholeKey(root, missing, view);
    return err << Status{status}.message("set"), 1;
  }
  out << "The operation completed successfully.\n";
  return 0;
}

int regDelete(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  uint32_t view;
  if (!takeView(args, &view, err)) return 2;
  if (args.empty() || args.size() > 2) return err << kUsage, 2;
  pm::HKEY root;
  std::string subKey;
  if (!splitKey(args[0], &root, &subKey, err)) return 2;
  long status;
  if (args.size() == 2) {
    pm::HKEY key = 0;
    status = pm::RegOpenKeyEx(root, subKey, 0, pm::kKeyAllAccess | view, &key);
    if (status == pm::kErrorSuccess) {
      status = pm::RegDeleteValue(key, ansi(args[1]));
      pm::RegCloseKey(key);
    }
  } else {
    status = deleteWholeKey(root, subKey, view);
  }
  if (status != pm::kErrorSuccess) return err << Status{status}.message("delete"), 1;
  out << "The operation completed successfully.\n";
  return 0;
}

int regExport(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  uint32_t view;
  if (!takeView(args, &view, err)) return 2;
  if (args.empty() || args.size() > 2) return err << kUsage, 2;
  pm::HKEY root;
  std::string subKey;
  if (!splitKey(args[0], &root, &subKey, err)) return 2;
  std::string text;
  if (long status = exportKey(root, subKey, view, &text); status != pm::kErrorSuccess)
    return err << Status{status}.message("export"), 1;
  if (args.size() == 1) {
    out << text;
    return 0;
  }
  // A file is UTF-16LE with a byte-order mark, as regedit writes it.
  std::string le = platform::text::Utf16ToLeBytes(platform::text::Utf8ToUtf16(text));
  if (const int e = pm::replaceFileContents(args[1], "\xFF\xFE" + le); e != 0)
    return err << "ERROR: cannot write " << args[1] << ": " << std::strerror(e) << ".\n", 1;
  out << "The operation completed successfully.\n";
  return 0;
}

int regDeny(std::vector<std::string> args, bool deny, std::ostream& out, std::ostream& err) {
  bool writesOnly = false;
  for (auto it = args.begin(); it != args.end();)
    if (*it == "/writes") writesOnly = true, it = args.erase(it);
    else ++it;
  if (args.size() > 1 || (deny && args.empty())) return err << kUsage, 2;
  std::string path = args.empty() ? "" : ansi(args[0]);
  long status = deny ? pm::denyRegistryAccess(path, writesOnly) : pm::allowRegistryAccess(path);
  if (status != pm::kErrorSuccess) return err << Status{status}.message(deny ? "deny" : "allow"), 1;
  out << "The operation completed successfully.\n";
  return 0;
}

int profile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    pm::Profile p = pm::machineProfile();
    if (args.empty()) return out << pm::formatProfile(p), 0;
    for (const auto& arg : args) {
      auto equals = arg.find('=');
      if (equals == std::string::npos) return err << "ERROR: expected KEY=VALUE, got \"" << arg << "\".\n", 2;
      pm::setProfileField(p, arg.substr(0, equals), arg.substr(equals + 1));
    }
    // The registry holds what the profile says: lay the machine out again for the new profile.
    pm::initializeMachine(p);
    layoutWebServer(p);
    out << pm::formatProfile(p);
    return 0;
  } catch (const std::exception& e) {
    err << "ERROR: " << e.what() << "\n";
    return 2;
  }
}

// 20 letters and digits from the kernel's random source.
std::string drawnPassword() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string password;
  while (password.size() < 20) {
    const int c = random.get();
    if (c == EOF) throw std::runtime_error("cannot read /dev/urandom");
    // Only bytes below the largest multiple of the alphabet's size, so that every character is as likely.
    constexpr int kSize = sizeof kAlphabet - 1;
    if (c < 256 - 256 % kSize) password += kAlphabet[c % kSize];
  }
  return password;
}

// The SQL Server stand-in's folders, databases and logins.
int sqlServer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return err << kUsage, 2;
  const std::string& sub = args[0];
  try {
    const std::string folder = platform::db::serverFolderOf(args[1]);
    if (folder.empty()) return err << "ERROR: \"" << args[1] << "\" cannot name a server.\n", 1;
    if (sub == "create" && args.size() == 2) {
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      out << "Server " << args[1] << ": " << folder << "\n";
      // A new server has its administrator login, as a SQL Server installation does, so that it checks every
      // login from the start; the password is drawn here and said once ("machine sqlserver login" sets another).
      const auto logins = platform::db::sqlLogins(folder);
      if (std::find(logins.begin(), logins.end(), "sa") == logins.end()) {
        const std::string password = drawnPassword();
        platform::db::createSqlLogin(folder, "sa", password);
        out << "Login sa, password: " << password << "\n";
      }
      return 0;
    }
    if (!std::filesystem::is_directory(folder)) return err << "ERROR: no server " << args[1] << ".\n", 1;
    if (sub == "database" && args.size() == 3) {
      const std::string file = platform::db::databaseFile(folder, args[2]);
      if (std::filesystem::exists(file)) return err << "ERROR: database " << args[2] << " exists.\n", 1;
      std::ofstream(file, std::ios::binary).close();
      out << "Database " << args[2] << ": " << file << "\n";
      return 0;
    }
    if (sub == "login" && args.size() == 3) {
      std::string password;
      std::getline(std::cin, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
      platform::db::createSqlLogin(folder, args[2], password);
      out << "Login " << args[2] << " on " << args[1] << "\n";
      return 0;
    }
    if (sub == "droplogin" && args.size() == 3) {
      if (!platform::db::dropSqlLogin(folder, args[2])) return err << "ERROR: no login " << args[2] << ".\n", 1;
      return 0;
    }
    if (sub == "logins" && args.size() == 2) {
      for (const auto& name : platform::db::sqlLogins(folder)) out << name << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    return err << "ERROR: " << e.what() << "\n", 1;
  }
  return err << kUsage, 2;
}

// The drive table: every drive listed; mapped drives (absolute host folders) added and removed.
int drive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return err << kUsage, 2;
  const std::filesystem::path root = pm::machineRoot();
  pm::DriveTable table = pm::DriveTable::load(root);
  if (args[0] == "list" && args.size() == 1) {
    for (const auto& d : table.drives())
      out << d.letter << ":\t" << pm::driveTypeName(d.type) << '\t' << d.folder << (d.mapped() ? "\tmapped" : "")
          << '\n';
    return 0;
  }
  if ((args[0] != "add" || (args.size() != 3 && args.size() != 4)) && (args[0] != "remove" || args.size() != 2))
    return err << kUsage, 2;
  std::string letter = args[1];
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
    return err << "ERROR: " << args[1] << " is no drive letter.\n", 2;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  if (args[0] == "remove") {
    const pm::Drive* d = table.find(upper);
    if (!d || !d->mapped()) return err << "ERROR: " << upper << ": is not a mapped drive.\n", 1;
    table.remove(upper);
    if (!table.save(root)) return err << "ERROR: the drive table could not be written.\n", 1;
    out << "Removed drive " << upper << ":\n";
    return 0;
  }
  if (table.find(upper)) return err << "ERROR: drive " << upper << ": exists; remove it first.\n", 1;
  const auto type = pm::parseDriveType(args.size() == 4 ? args[3] : "fixed");
  if (!type) return err << "ERROR: unknown drive type " << args[3] << ".\n", 2;
  const std::filesystem::path given(args[2]);
  if (!given.is_absolute()) return err << "ERROR: " << args[2] << " is not an absolute folder.\n", 2;
  std::error_code ec;
  if (!std::filesystem::is_directory(given, ec)) return err << "ERROR: " << args[2] << " is not a folder.\n", 1;
  const std::filesystem::path folder = std::filesystem::canonical(given, ec);
  const std::filesystem::path inside = std::filesystem::weakly_canonical(root, ec);
  auto under = [](const std::filesystem::path& p, const std::filesystem::path& base) {
    const auto rel = p.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
  };
  // A drive over the root would hand the machine's own stores to every setup; one inside it is a drive folder.
  if (under(inside, folder)) return err << "ERROR: " << folder.string() << " holds the machine root.\n", 1;
  if (under(folder, inside)) return err << "ERROR: " << folder.string() << " lies inside the machine root.\n", 1;
  pm::Drive d;
  d.letter = upper;
  d.type = *type;
  d.folder = folder.string();
  d.label = folder.filename().string();
  d.serial = static_cast<uint32_t>(std::hash<std::string>{}(d.folder));
  if (!table.set(d)) return err << "ERROR: " << folder.string() << " cannot be a drive folder.\n", 1;
  if (!table.save(root)) return err << "ERROR: the drive table could not be written.\n", 1;
  out << "Drive " << upper << ": (" << pm::driveTypeName(d.type) << ") is " << d.folder << "\n";
  return 0;
}

}  // namespace

// A file argument: a Windows path of the machine (C:\..., \\server\...) or a host path.
static std::optional<std::filesystem::path> windowsOrHostPath(const std::string& arg) {
  const bool windows = arg.find('\\') != std::string::npos || (arg.size() > 1 && arg[1] == ':');
  return windows ? pm::resolveWindowsPath(ansi(arg)) : std::optional<std::filesystem::path>(arg);
}

// The commands dispatch() carries out on an existing root (every one but init): a new command goes here too, or
// it is refused as unknown before the root is checked.
bool knownCommand(const std::string& command) {
  static const char* const kCommands[] = {"reg",     "profile", "path",   "drive",     "hold",     "lnk",   "gac",
                                          "assembly", "snapshot", "gdf",  "sqlserver", "iis",      "services",
                                          "accounts", "restore", "tasks", "clock",     "shares",   "acl",   "msi",
                                          "restart", "stop"};
  return std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands);
}

static int dispatch(const std::vector<std::string>& argsIn, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = argsIn;
  if (args.empty()) return err << kUsage, 2;
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") return out << kUsage, 0;
  pm::setProcessBitness(64);
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "init") {
    if (args.size() > 1) return err << kUsage, 2;
    try {
      if (!args.empty()) pm::setMachineRoot(args[0]);
      // A new root is one folder in a folder that exists: a mistyped path never grows a tree of folders.
      if (const auto parent = pm::machineRoot().parent_path(); !std::filesystem::is_directory(parent)) {
        return err << "ERROR: cannot make the machine root " << pm::machineRoot().string() << ": the folder "
                   << parent.string() << " does not exist.\n",
               1;
      }
      auto file = pm::profilePath(pm::machineRoot());
      const pm::Profile profile = std::filesystem::exists(file) ? pm::loadProfile(file) : pm::Profile{};
      pm::initializeMachine(profile);
      layoutWebServer(profile);
      {
        std::error_code ec;
        pm::installStandInPrograms(profile, std::filesystem::read_symlink("/proc/self/exe", ec).parent_path());
      }
      out << "Initialised the machine root " << pm::machineRoot().string() << "\n";
      return 0;
    } catch (const std::exception& e) {
      return err << "ERROR: " << e.what() << "\n", 1;
    }
  }
  if (!knownCommand(command)) {
    return err << "ERROR: machine does not know the command \"" << command << "\".\n" << kUsage, 2;
  }
  // Every other command works on a machine that `machine init` laid out, and never makes one.
  if (const std::string problem = pm::machineRootProblem(pm::machineRoot()); !problem.empty())
    return err << "ERROR: " << problem << ".\n", 1;
  if (command == "stop") {
    if (!args.empty()) return err << kUsage, 2;
    return stopAllServices(out, err);
  }
  if (command == "reg") {
    if (args.empty()) return err << kUsage, 2;
    const std::string sub = args[0];
    args.erase(args.begin());
    if (sub == "query") return regQuery(args, out, err);
    if (sub == "set" || sub == "add") return regSet(args, out, err);
    if (sub == "delete") return regDelete(args, out, err);
    if (sub == "export") return regExport(args, out, err);
    if (sub == "deny") return regDeny(args, true, out, err);
    if (sub == "allow") return regDeny(args, false, out, err);
    return err << kUsage, 2;
  }
  if (command == "profile") return profile(args, out, err);
  if (command == "path") {
    if (args.size() != 1) return err << kUsage, 2;
    auto host = pm::resolveWindowsPath(ansi(args[0]));
    if (!host) return err << "ERROR: " << args[0] << " is not a path of this machine.\n", 1;
    out << host->string() << "\n";
    return 0;
  }
  if (command == "drive") return drive(args, out, err);
  if (command == "hold") {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "/image")) return err << kUsage, 2;
    const bool image = args.size() == 2;
    pm::FileHandle h = image ? pm::HoldImage(ansi(args[0]))
                             : pm::CreateFile(ansi(args[0]), pm::kGenericRead | pm::kGenericWrite, 0, pm::kOpenExisting, 0);
    if (h == pm::kInvalidFileHandle)
      return err << "ERROR: cannot hold " << args[0] << " (error " << pm::GetLastError() << ")\n", 1;
    out << "Holding " << args[0] << (image ? " as a running image" : "") << " (process " << ::getpid() << ")\n";
    out.flush();
    for (;;) ::pause();
  }
  if (command == "lnk") {
    if (args.size() != 2 || args[0] != "show") return err << kUsage, 2;
    std::string error;
    auto link = pm::loadShellLink(ansi(args[1]), &error);
    if (!link) return err << "ERROR: " << utf8(error) << "\n", 1;
    out << pm::describeShellLink(*link);
    return 0;
  }
  if (command == "gac") {
    if (args.size() > 1) return err << kUsage, 2;
    std::optional<pm::AssemblyReference> wanted;
    if (!args.empty() && !(wanted = pm::parseAssemblyReference(ansi(args[0]))))
      return err << "ERROR: " << args[0] << " is not an assembly name.\n", 2;
    const auto cached = wanted ? pm::findCachedAssemblies(*wanted) : pm::listAssemblyCache();
    for (const auto& a : cached) out << utf8(pm::assemblyDisplayName(a.manifest)) << "  " << utf8(a.path) << "\n";
    out << "Number of items = " << cached.size() << "\n";
    return 0;
  }
  if (command == "assembly") {
    if (args.size() < 2) return err << kUsage, 2;
    pm::AssemblyManifest manifest;
    for (size_t i = 1; i < args.size(); ++i) {
      std::string error;
      if (!pm::setAssemblyManifestField(manifest, ansi(args[i]), &error)) return err << "ERROR: " << utf8(error) << "\n", 2;
    }
    if (manifest.name.empty()) return err << "ERROR: name= is missing.\n", 2;
    const auto image = pm::buildAssemblyImage(manifest);
    auto host = windowsOrHostPath(args[0]);
    if (!host || pm::replaceFileContents(*host, std::string(image.begin(), image.end())) != 0)
      return err << "ERROR: cannot write " << args[0] << "\n", 1;
    out << utf8(pm::assemblyDisplayName(manifest)) << "\n";
    return 0;
  }
  if (command == "snapshot") {
    std::vector<std::string> skip;
    std::string file;
    for (const auto& arg : args) {
      if (arg.rfind("/skip:", 0) == 0) skip.push_back(ansi(arg.substr(6)));
      else if (file.empty()) file = arg;
      else return err << kUsage, 2;
    }
    try {
      const std::string text = machineSnapshot(skip);
      if (file.empty()) return out << text, 0;
      if (const int e = pm::replaceFileContents(file, text); e != 0)
        return err << "ERROR: cannot write " << file << ": " << std::strerror(e) << ".\n", 1;
      return 0;
    } catch (const std::exception& e) {
      return err << "ERROR: " << e.what() << "\n", 1;
    }
  }
  if (command == "gdf") {
    if (args.size() != 2) return err << kUsage, 2;
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return err << "ERROR: cannot read " << args[1] << "\n", 1;
    const std::vector<uint8_t> definition((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto image = pm::buildElfNoteImage({{3, definition}});
    auto host = windowsOrHostPath(args[0]);
    if (!host || pm::replaceFileContents(*host, std::string(image.begin(), image.end())) != 0)
      return err << "ERROR: cannot write " << args[0] << "\n", 1;
    return 0;
  }
  if (command == "sqlserver") return sqlServer(args, out, err);
  if (command == "iis") return iisCommand(args, out, err);
  if (command == "services") return servicesCommand(args, out, err);
  if (command == "accounts") return accountsCommand(args, out, err);
  if (command == "restore") return restoreCommand(args, out, err);
  if (command == "tasks") return tasksCommand(args, out, err);
  if (command == "clock") return clockCommand(args, out, err);
  if (command == "shares") return sharesCommand(args, out, err);
  if (command == "acl") return aclCommand(args, out, err);
  if (command == "msi") {
    if (args.size() != 1 || args[0] != "products") return err << kUsage, 2;
    namespace msi = platform::msi;
    std::string code;
    for (uint32_t i = 0; msi::MsiEnumProducts(i, &code) == msi::kErrorSuccess; ++i) {
      int state = msi::MsiQueryProductState(code);
      std::string name, version, location;
      msi::MsiGetProductInfo(code, "ProductName", &name);
      msi::MsiGetProductInfo(code, "VersionString", &version);
      msi::MsiGetProductInfo(code, "LocalPackage", &location);
      out << code << "  " << (state == msi::kInstallStateDefault ? "installed " : "advertised") << "  " << utf8(name)
          << (version.empty() ? "" : " " + utf8(version)) << (location.empty() ? "" : "  " + utf8(location)) << "\n";
    }
    return 0;
  }
  if (command == "restart") {
    if (!args.empty()) return err << kUsage, 2;
    const pm::RestartReport report = pm::restartMachine();
    out << "Restarted: applied " << report.fileOperations << " pending file operation(s).\n";
    for (const auto& name : report.servicesStarted) out << "Started " << utf8(name) << "\n";
    for (const auto& command : report.started) out << "Started at log-on: " << utf8(command) << "\n";
    return 0;
  }
  return err << kUsage, 2;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return dispatch(args, out, err);
  } catch (const UnstorableText& e) {
    err << "ERROR: \"" << e.argument << "\" holds the character " << e.character
        << ", which the machine's Windows-1252 text cannot hold; nothing was changed.\n";
    return 2;
  }
}

}  // namespace machine_tool
