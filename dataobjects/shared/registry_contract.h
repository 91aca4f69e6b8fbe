// The registry contract: the keys and values through which the setup, Plinth and the data objects hand their
// configuration to one another (all under HKEY_LOCAL_MACHINE, REG_SZ through the ANSI functions, no 64-bit
// view). See README.md for who writes and who reads each value.
#pragma once

#include <string>
#include <string_view>

namespace dataobjects::contract {

// Application keys: "Software\" + application name.
inline constexpr std::string_view kApplicationKeyPrefix = "Software\\";

// Application names.
inline constexpr std::string_view kTessaly = "Tessaly";
inline constexpr std::string_view kTessalySidpers = "TessalySIDPERS";
inline constexpr std::string_view kUserServices = "UserServices";
inline constexpr std::string_view kVessikWebServices = "VessikWebServices";

// Values of an application key.
inline constexpr std::string_view kPath = "Path";
inline constexpr std::string_view kApplication = "Application";
inline constexpr std::string_view kSqlCatalog = "SQLCatalog";
inline constexpr std::string_view kCnString = "CNString";
inline constexpr std::string_view kDbServer = "DBServer";
inline constexpr std::string_view kDbLogin = "DBLogin";
inline constexpr std::string_view kDbPassword = "DBPassword";
inline constexpr std::string_view kDbUseNtAuthentication = "DBUseNTAuthentication";
inline constexpr std::string_view kUseLdapAuthentication = "UseLDAPAuthentication";

// Defaults the data objects use for empty or absent values.
inline constexpr std::string_view kDefaultDbLogin = "sa";
inline constexpr std::string_view kDefaultDbUseNtAuthentication = "False";

// The caching switch: "OFF" in any case (no trimming) turns document caching off.
inline constexpr std::string_view kCachingKey = "Software\\KVO";
inline constexpr std::string_view kCachingValue = "Caching";
inline constexpr std::string_view kCachingOff = "OFF";

// The key of an application.
std::string ApplicationKey(std::string_view application);

// Plinth's reading of a value of its application key: the text as stored, "" when the key or the value is
// absent. Raises the registry class's errors.
std::string ReadApplicationValue(std::string_view application, std::string_view value);
// Plinth's writing: creates the key when absent and stores the text as REG_SZ.
void WriteApplicationValue(std::string_view application, std::string_view value, std::string_view text);

}  // namespace dataobjects::contract
