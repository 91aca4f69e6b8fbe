#include "configinstaller/actions/file_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "configinstaller/actions/plinth_error.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/root_file.h"
#include "platform/machine/system_error_text.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace configinstaller {

namespace {

using platform::com::ComError;
using platform::com::chainSource;
using platform::com::kLineSeparator;

constexpr int32_t kVbPathNotFound = 76;
constexpr int32_t kVbBadFileName = 52;
constexpr int32_t kVbPermissionDenied = 70;

bool NamesDriveOrShare(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return true;
  return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

// The short form of the chain (old source dropped) used by some helpers.
void ShortSource(ComError& e, std::string_view procedure, std::string_view label) {
  if (!e.source().empty() && e.source()[0] == '*') return;
  e.setSource("*" + std::string(procedure) + std::string(kLineSeparator) + std::string(label));
}

// WriteTextFile's form of an error: the short source and the file's name and text after the description.
ComError WithWriteDetails(ComError e, std::string_view sFileName, std::string_view sText, int label) {
  ShortSource(e, "modFile.WriteTextFile", std::to_string(label));
  e.setDescription(e.description() + "\r\nFile Name: " + std::string(sFileName) + "\r\nText: " + std::string(sText));
  return e;
}

}  // namespace

std::string HostPath(std::string_view path) {
  if (!NamesDriveOrShare(path)) return std::string(path);
  auto host = platform::machine::resolveWindowsPath(platform::text::Utf8ToAnsi(path));
  if (!host) throw ComError(kVbPathNotFound, "Path not found");
  return host->string();
}

namespace modFile {

void WriteTextFile(std::string_view sFileName, std::string_view sText) {
  int label = 100;
  try {
    const std::string host = HostPath(sFileName);
    label = 102;
    // A machine path is opened inside the machine root; no link at the file's name is followed either way.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = NamesDriveOrShare(sFileName) ? platform::machine::openFileInRoot(host, kFlags, 0644)
                                                : ::open(host.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw ComError(errno == ENOENT ? kVbPathNotFound : kVbPermissionDenied,
                               errno == ENOENT ? "Path not found" : "Permission denied");
    label = 104;
    const bool written = platform::machine::writeAllBytes(fd, platform::text::Utf8ToAnsi(sText) + "\r\n");
    if (::close(fd) != 0 || !written) throw ComError(kVbPermissionDenied, "Permission denied");
  } catch (...) {
    throw WithWriteDetails(platform::com::currentError(), sFileName, sText, label);
  }
}

ComError WriteTextFileError(std::string_view sFileName, std::string_view sText, int error, int label) {
  return WithWriteDetails(ComError(error == ENOENT ? kVbPathNotFound : kVbPermissionDenied,
                                   error == ENOENT ? "Path not found" : "Permission denied"),
                          sFileName, sText, label);
}

std::string ParseFileName(std::string_view sPath) {
  size_t slash = sPath.rfind('\\');
  return std::string(slash == std::string_view::npos ? sPath : sPath.substr(slash + 1));
}

bool FileExists(std::string_view sFileName) {
  int label = 100;
  try {
    if (sFileName.find_first_not_of(' ') == std::string_view::npos) return false;
    label = 102;
    namespace m = platform::machine;
    m::FindData data;
    const std::string pattern = platform::text::Utf8ToAnsi(sFileName);
    m::FindHandle h = m::FindFirstFile(pattern, &data);
    if (h == m::kInvalidHandleValue) {
      const uint32_t err = m::GetLastError();
      if (err == 2 || err == m::kErrorPathNotFound || err == m::kErrorNoMoreFiles) return false;
      throw ComError(kVbBadFileName, "Bad file name or number");
    }
    label = 104;
    constexpr uint32_t kNotNormal = m::kFileAttributeDirectory | m::kFileAttributeHidden | m::kFileAttributeSystem;
    bool found = false;
    do {
      if ((data.attributes & kNotNormal) == 0 && data.fileName.find_first_not_of(' ') != std::string::npos) {
        found = true;
        break;
      }
    } while (m::FindNextFile(h, &data));
    m::FindClose(h);
    return found;
  } catch (...) {
    ComError e = platform::com::currentError();
    chainSource(e, "modFile.FileExists", kLineSeparator, std::to_string(label));
    e.setDescription(e.description() + "\r\n" + std::string(sFileName));
    throw e;
  }
}

}  // namespace modFile

namespace modSys {

std::string SysGetUserName() {
  try {
    // GetUserNameA with a buffer of 50 characters: a longer name (with its NUL) does not fit.
    const std::string name = platform::machine::currentProfile().userName;
    if (name.size() + 1 > 50) return {};
    return StrStripTerminator(name);
  } catch (...) {
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source()[0] != '*') e.setSource("*modSys.SysGetUserName");
    throw e;
  }
}

std::string StrStripTerminator(std::string_view s) {
  size_t nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

uint32_t SysGetLastError() { return platform::machine::GetLastError(); }

std::string SysGetErrorText(uint32_t lMessageCode) {
  // A system message keeps its closing line break.
  if (auto text = platform::machine::SystemMessageText(lMessageCode)) return *text + "\r\n";
  return "Error code " + std::to_string(lMessageCode) + " not found.";
}

}  // namespace modSys

}  // namespace configinstaller
