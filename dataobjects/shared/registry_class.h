// Registry: the stateless registry class of the COM libraries and Plinth, over the ANSI registry functions of
// the emulated machine. Every failure of a registry function is raised with the function's status as the error
// number, a source naming the method and the failing step, and a description from a fixed table. Text is UTF-8
// here and Windows-1252 in the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/machine/registry.h"

namespace dataobjects {

// Predefined roots as the class's callers pass them (32-bit values).
inline constexpr int32_t HKEY_CLASSES_ROOT = static_cast<int32_t>(0x80000000);
inline constexpr int32_t HKEY_CURRENT_USER = static_cast<int32_t>(0x80000001);
inline constexpr int32_t HKEY_LOCAL_MACHINE = static_cast<int32_t>(0x80000002);
inline constexpr int32_t HKEY_USERS = static_cast<int32_t>(0x80000003);

inline constexpr int32_t REG_SZ = 1;
inline constexpr int32_t REG_DWORD = 4;

// KEY_READ for reading; query, set, create sub key, enumerate, notify and create link (no standard rights) for
// everything that writes, creates or deletes.
inline constexpr uint32_t kRegistryReadAccess = 0x20019;
inline constexpr uint32_t kRegistryWriteAccess = 0x3F;

// The description of a registry status in the class's table ("Unknown." for any status it does not list).
std::string_view RegistryErrorText(long status);

class Registry {
 public:
  // Writes a value (REG_SZ: the value's text; REG_DWORD: the value as a 32-bit integer) into an existing key;
  // any other type writes nothing.
  void SetKeyValue(int32_t eHKEY, std::string_view sKeyName, std::string_view sValueName,
                   const platform::com::Variant& vValueSetting, int32_t lValueType);
  // A REG_SZ value without its terminating NUL, a REG_DWORD as signed decimal text, an absent value as "".
  std::string QueryValue(int32_t eHKEY, std::string_view sKeyName, std::string_view sValueName);
  // Deletes value sValueName of the key lPredefinedKey (a path under the root).
  void DeleteValue(int32_t eHKEY, std::string_view lPredefinedKey, std::string_view sValueName);
  // Deletes sub key sKeyName (which must have no sub keys) of the key lPredefinedKey.
  void DeleteKey(int32_t eHKEY, std::string_view lPredefinedKey, std::string_view sKeyName);
  // Creates (or opens) sNewKeyName under the root lPredefinedKey, every missing level included.
  void CreateNewKey(int32_t lPredefinedKey, std::string_view sNewKeyName);
  // SetKeyValue under HKEY_CURRENT_USER.
  void SetUserKeyValue(std::string_view sKeyName, std::string_view sValueName,
                       const platform::com::Variant& vValueSetting, int32_t lValueType);
  // True when the key opens for reading, False when it does not exist; any other status is raised.
  bool KeyExists(int32_t eHKEY, std::string_view sKeyName);

 private:
  static long SetValueEx(platform::machine::HKEY key, std::string_view sValueName, int32_t lType,
                         const platform::com::Variant& vValue);
  static long QueryValueEx(platform::machine::HKEY key, std::string_view sValueName, std::string& vValue);
  [[noreturn]] static void RaiseRegistryError(long status, std::string source);
};

}  // namespace dataobjects
