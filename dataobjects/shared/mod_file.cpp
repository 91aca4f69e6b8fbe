#include "dataobjects/shared/mod_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/com/error.h"
#include "platform/machine/registry.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace dataobjects::modFile {

namespace {

namespace vb = platform::com::vb;
namespace m = platform::machine;
using platform::com::ComError;

constexpr std::string_view kReadTextFile = "modFile.ReadTextFile";

// The run-time error of a Win32 status met while resolving the name.
int32_t errorOfStatus(uint32_t status) {
  switch (status) {
    case m::kErrorFileNotFound: return vb::kFileNotFound;
    case m::kErrorPathNotFound:
    case m::kErrorInvalidDrive:
    case m::kErrorBadNetPath:
    case m::kErrorBadNetName: return vb::kPathNotFound;
    case m::kErrorAccessDenied: return vb::kPermissionDenied;
    default: return vb::kBadFileName;
  }
}

// The run-time error of a host errno.
int32_t errorOfErrno(int err) {
  switch (err) {
    case ENOENT: return vb::kFileNotFound;
    case ENOTDIR: return vb::kPathNotFound;
    case EACCES:
    case EPERM: return vb::kPermissionDenied;
    case ENOMEM: return vb::kOutOfMemory;
    default: return vb::kPathFileAccessError;
  }
}

// Closes the descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string ReadTextFile(std::string_view sFileName, bool /*bWholeFile*/) {
  int label = 100;
  try {
    auto ansi = platform::text::TryUtf8ToAnsi(sFileName);
    if (!ansi) throw ComError(vb::kBadFileName);
    uint32_t status = 0;
    auto resolved = m::currentFileNamespace()->resolve(*ansi, &status);
    if (!resolved) throw ComError(errorOfStatus(status));
    if (!resolved->exists) throw ComError(resolved->parentExists ? vb::kFileNotFound : vb::kPathNotFound);
    if (resolved->isDirectory) throw ComError(vb::kPathFileAccessError);
    Fd file;
    file.fd = ::open(resolved->host.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) throw ComError(errorOfErrno(errno));
    label = 102;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) throw ComError(errorOfErrno(errno));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    // One read for an ordinary file; a file that grows meanwhile is read to its end.
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(file.fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw ComError(errorOfErrno(errno));
      }
      if (n == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    label = 104;
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) throw ComError(errorOfErrno(errno));
    label = 106;
    return platform::text::AnsiToUtf8(bytes);
  } catch (...) {
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*')
      e.setSource("*" + std::string(kReadTextFile) + std::string(platform::com::kLineSeparator) +
                  std::to_string(label));
    e.setDescription(e.description() + "\r\nFile: " + std::string(sFileName));
    throw e;
  }
}

}  // namespace dataobjects::modFile
