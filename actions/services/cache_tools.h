// The global-assembly-cache tools that "Remove Assemblies" runs: our gacutil (platform/machine's netfx program)
// carried inside the setup program and written into the support folder as the 4.0 tool (mgacy.exe with
// mgacy.exe.config and its resource library gacutlrc.dll) or the 2.0 tool (mgac.exe with mgac.exe.config).
#pragma once

#include <string>
#include <string_view>

namespace actions {

// The image of the tool (the program sets it at start-up).
void SetCacheToolImage(std::string_view image);
// Write the files (replacing what is there) and answer the tool's Windows path; throw std::runtime_error when
// no image was set or the support folder cannot take the files.
std::string ExtractGacUtil40(std::string_view supportFolder);
std::string ExtractGacUtil20(std::string_view supportFolder);

}  // namespace actions
