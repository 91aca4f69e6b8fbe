// Game Explorer registration: the install library the setup program carries (gameux.dll, the machine's own,
// platform/machine/gameux) written once per run into the support folder, then loaded by that full path for each
// call, which runs on the `TGameUX` worker while the caller waits without serving messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace actions {

inline constexpr int32_t kGameUxUnavailable = 0x7FFFFFFF;

// The image of gameux.dll (the program sets it at start-up); without it nothing can be written.
void SetGameUXImage(std::string_view image);
// Writes the library as "<Folder>gameux.dll" the first time in this run: true then; false when it was written
// before, or when the write failed (the path stays set, so later calls fail to load it).
bool ExtractGameUXHelper(std::string_view folder);
// The library's path once ExtractGameUXHelper ran; forgetting it starts a new run (tests).
std::string GameUXHelperPath();
void ResetGameUXHelper();

// The library's result, or kGameUxUnavailable when it was not written, does not load or lacks the export.
int32_t GameExplorerInstall(const std::string& gdfBinaryPath, const std::string& installFolder, int32_t scope);
int32_t GameExplorerUninstall(const std::string& gdfBinaryPath);

// The calls themselves, on the calling thread.
int32_t CallGameExplorerInstall(const std::string& gdfBinaryPath, const std::string& installFolder, int32_t scope);
int32_t CallGameExplorerUninstall(const std::string& gdfBinaryPath);

}  // namespace actions
