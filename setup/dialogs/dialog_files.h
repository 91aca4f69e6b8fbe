// Files of the dialog engine on the machine's Windows paths: the working folder while a dialog loads, and the
// two files a dialog reads (its design and its condition lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace setup {

// Changes the machine's working folder to `folder` for its lifetime and changes it back on every path, also
// when loading fails. A folder that cannot be entered leaves the working folder as it was.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder);
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::string previous_;
};

// The bytes of a file named by a Windows path; throws DialogLoadError "Cannot open file "<path>". ...".
std::vector<std::uint8_t> ReadDialogFile(const std::string& windows_path);

// The lines of a text as a string list reads them: broken at CR LF, LF or CR; a final line break adds no empty
// line.
std::vector<std::string> SplitStringList(const std::vector<std::uint8_t>& bytes);
// The lines of a text file named by a Windows path; throws DialogLoadError like ReadDialogFile.
std::vector<std::string> ReadStringListFile(const std::string& windows_path);

}  // namespace setup
