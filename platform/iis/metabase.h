// The web server's configuration store of the emulated machine: a tree of metabase keys (/LM/W3SVC,
// /LM/W3SVC/<n>, /LM/W3SVC/<n>/Root[/<folder>...], /LM/W3SVC/AppPools/<pool>), each with a class and typed
// properties, some inherited down the tree. SQLite in the machine root (iis.db), one transaction per change,
// safe across processes. A machine whose profile has no IIS has no store: every call fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {
struct Profile;
}

namespace platform::iis {

// HRESULTs the store and the ADSI layer answer with.
inline constexpr int32_t kPathNotFound = static_cast<int32_t>(0x80070003);     // no such key
inline constexpr int32_t kAlreadyExists = static_cast<int32_t>(0x800700B7);    // the key exists
inline constexpr int32_t kBadPathName = static_cast<int32_t>(0x80005000);      // E_ADS_BAD_PATHNAME
inline constexpr int32_t kPropertyNotSupported = static_cast<int32_t>(0x80005006);
inline constexpr int32_t kCantConvert = static_cast<int32_t>(0x8000500C);      // E_ADS_CANT_CONVERT_DATATYPE
inline constexpr int32_t kPropertyNotFound = static_cast<int32_t>(0x8000500D);
inline constexpr int32_t kSchemaViolation = static_cast<int32_t>(0x8000500F);  // class not allowed there
inline constexpr int32_t kNotInstalled = static_cast<int32_t>(0x800401E4);     // MK_E_SYNTAX: no IIS provider
inline constexpr int32_t kServiceNotActive = static_cast<int32_t>(0x80070426);  // pause/continue in a wrong state
inline constexpr int32_t kStoreFailed = static_cast<int32_t>(0x80004005);      // E_FAIL: the store failed

class MetabaseError : public std::runtime_error {
 public:
  MetabaseError(int32_t hresult, const std::string& text) : std::runtime_error(text), hresult_(hresult) {}
  int32_t hresult() const { return hresult_; }

 private:
  int32_t hresult_;
};

enum class PropType { String = 1, Dword = 2, Boolean = 3, MultiSz = 4, MimeMap = 5 };

// One property value. Dword and Boolean use `number`; String `text`; MultiSz and MimeMap `items` (a MimeMap
// item is "<extension>,<type>", as the metabase writes it).
struct Value {
  PropType type = PropType::String;
  int64_t number = 0;
  std::string text;
  std::vector<std::string> items;

  static Value string(std::string s) { return {PropType::String, 0, std::move(s), {}}; }
  static Value dword(int64_t n) { return {PropType::Dword, static_cast<int32_t>(n), {}, {}}; }
  static Value boolean(bool b) { return {PropType::Boolean, b ? 1 : 0, {}, {}}; }
  static Value list(PropType type, std::vector<std::string> items) { return {type, 0, {}, std::move(items)}; }
  bool operator==(const Value&) const = default;
};

// Text form: a DWORD in decimal (signed), a Boolean "True"/"False", lists joined with "$NEWLINE$".
std::string valueText(const Value& value);

// The schema of a property: its canonical name, type, and whether keys below inherit it.
struct PropertySchema {
  const char* name;
  PropType type;
  bool inherit;
};
// A Boolean property that is one bit of a DWORD property (AccessRead is bit 1 of AccessFlags).
struct FlagSchema {
  const char* name;
  const char* base;
  uint32_t bit;
};
const PropertySchema* findProperty(std::string_view name);  // ignoring case; nullptr when unknown
const FlagSchema* findFlag(std::string_view name);
const std::vector<PropertySchema>& propertySchemas();

struct KeyRecord {
  std::string path;       // as created, "/LM/W3SVC/1/Root"
  std::string name;       // the last part
  std::string className;  // IIsWebServer, IIsWebVirtualDir, ...
};

// A key's path checked and written in its canonical form: parts separated by "/", no empty part, no "." or
// "..", no control character, no "\"; a leading "/LM" added when missing. Throws kBadPathName.
std::string checkedPath(std::string_view path);
// Throws kBadPathName for a key name that is empty, "." or "..", or holds "/", "\" or a control character.
void checkName(std::string_view name);

// Whether the machine has a web server (the profile's iis.version).
bool webServerInstalled();

class Metabase {
 public:
  // The store of the current machine root; throws kNotInstalled without IIS. A store without the web service
  // key is laid out first (layoutDefaults).
  static Metabase open();

  std::optional<KeyRecord> find(std::string_view path) const;
  std::vector<KeyRecord> children(std::string_view path) const;
  // The key's own properties, by canonical name.
  std::map<std::string, Value> ownProperties(std::string_view path) const;
  // The property as the key sees it: its own, else (inherited properties) the nearest ancestor's.
  std::optional<Value> effective(std::string_view path, std::string_view canonical) const;

  // One transaction: creates the key when `create` (its parent must exist, the key must not), else the key
  // must exist; then sets every property of `set` and removes those of `removed`.
  void commit(std::string_view path, std::string_view className, bool create,
              const std::map<std::string, Value>& set, const std::vector<std::string>& removed = {});
  // Deletes the key and everything below it (kPathNotFound when missing).
  void remove(std::string_view path);

 private:
  explicit Metabase(std::string file) : file_(std::move(file)) {}
  friend void layoutDefaults(const platform::machine::Profile&);
  std::string file_;
};

// Lays out the web service of a fresh machine: /LM/W3SVC with the defaults every site inherits, the
// application pools container with DefaultAppPool, and site 1 "Default Web Site" (port 80, started) with its
// root folder at <system drive>\inetpub\wwwroot. Keys that exist are kept.
void layoutDefaults(const platform::machine::Profile& profile);

}  // namespace platform::iis
