// Network shares of the emulated machine: the share table (shares.db in the machine root, schema in README.md)
// with the network-management calls over it. A disk share makes its folder reachable as
// \\<computer>\<share>\ and \\localhost\<share>\: the file namespace's unc/<server>/<share> is a link to the
// shared folder, made with the share and removed with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine::shares {

inline constexpr uint32_t kNerrUnknownDevDir = 2116;  // the folder does not exist
inline constexpr uint32_t kNerrDuplicateShare = 2118;
inline constexpr uint32_t kNerrNetNameNotFound = 2310;
inline constexpr uint32_t kStypeDiskTree = 0;
inline constexpr uint32_t kShareUnlimited = 0xFFFFFFFF;

// The level-2 share record (SHARE_INFO_2) as the table keeps it; Windows-1252 texts.
struct ShareInfo {
  std::string name;
  uint32_t type = kStypeDiskTree;
  std::string remark;
  uint32_t permissions = 0;  // the share-level access set (ACCESS_ALL 0x7F ...)
  uint32_t maxUses = kShareUnlimited;
  std::string path;  // the shared folder, a Windows path of the machine
};

// 0, 5 (not an elevated administrator), 53 (another server), 87 (a bad name or path), 2116, 2118.
uint32_t NetShareAdd(std::string_view server, const ShareInfo& share);
// 0, 5, 53, 2310.
uint32_t NetShareDel(std::string_view server, std::string_view name);
std::optional<ShareInfo> NetShareGetInfo(std::string_view server, std::string_view name);
std::vector<ShareInfo> NetShareEnum();

}  // namespace platform::machine::shares
