// Exact texts of the bootstrap and the installer state: registry keys, file names, markers and reasons.
#pragma once

namespace engine::texts {

inline constexpr char kReasonBootstrap[] = "Bootstrap";
inline constexpr char kReasonLoadComponents[] = "LoadComponents";
inline constexpr char kPlatformMarker[] = "VOSK64WOW";
inline constexpr char kIdentCacheKey[] = "SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\";
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char kInstanceFile[] = "instance.dat";
inline constexpr char kLoadOldDataVariable[] = "#LOADOLDDATA#";
// Where the Windows Installer registers a product for the machine: <key><packed product code>, value
// "PackageCode" (the packed or the braced package code).
inline constexpr const char* kNativeLogSuffixes[] = {".native.elements.log", ".native.data.log",
                                                     ".native.weight.log", ".native.bitness.log"};

}  // namespace engine::texts
