// The state of the emulated machine as one text, for comparing a machine before and after a change with diff.
#pragma once

#include <string>
#include <vector>

namespace machine_tool {

// The registry export (regedit 5.00 text, UTF-8) of HKEY_LOCAL_MACHINE and HKEY_USERS in the 64-bit view (the
// other roots and the 32-bit view are parts of these), then a line "<SHA-256>  <path>" for every file and
// "folder  <path>\" for every folder of each drive, sorted by path. The registry and attribute databases are not
// on a drive; the Temp folders (the user's and the Windows folder's) are left out, as is every Windows path or
// registry key (with what is below it) that `skip` names, compared without regard to case.
std::string machineSnapshot(const std::vector<std::string>& skip);

}  // namespace machine_tool
