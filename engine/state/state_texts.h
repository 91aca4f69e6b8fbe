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
// The four native undo logs: their path prefix followed by each of these.
inline constexpr const char* kNativeLogSuffixes[] = {".native.elements.log", ".native.data.log",
                                                     ".native.weight.log", ".native.bitness.log"};

}  // namespace engine::texts
