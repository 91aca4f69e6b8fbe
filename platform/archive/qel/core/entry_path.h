// Which archive entry names may be written below a target folder.
#pragma once

#include <string>
#include <string_view>

namespace platform::archive {

// A safe entry name is relative and stays below its folder: not empty, no leading '/' or '\', no colon (no drive
// letter, no alternate stream), no '..' component (either separator counts), no control character.
bool IsSafeEntryName(std::string_view name);

// `target` of a link found at `linkDir` (both relative to the extraction root, '/' separated) stays inside the
// root: relative, and its '..' components never climb above the root.
bool LinkStaysInside(std::string_view linkDir, std::string_view target);

}  // namespace platform::archive
