#include "reports/mod_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/com/error.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/date_format.h"

namespace reports::modFile {

namespace {

using platform::com::ComError;

constexpr int32_t kPermissionDenied = 70;
constexpr int32_t kPathFileAccessError = 75;
constexpr int32_t kPathNotFound = 76;

int32_t errorOfErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    default: return kPathFileAccessError;
  }
}

}  // namespace

void AppendTextFile(std::string_view sFileName, std::string_view sText) {
  int label = 100;
  int fd = -1;
  try {
    auto resolved = platform::machine::currentFileNamespace()->resolve(platform::text::Utf8ToAnsi(sFileName));
    if (!resolved) throw ComError(kPathNotFound);
    if (resolved->isDirectory) throw ComError(kPathFileAccessError);
    fd = ::open(resolved->host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw ComError(errorOfErrno(errno));
    label = 102;
    std::string line = platform::text::Utf8ToAnsi(sText);
    line += "\r\n";
    size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ComError(errorOfErrno(errno));
      done += static_cast<size_t>(n);
    }
    label = 104;
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) throw ComError(errorOfErrno(errno));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*')
      e.setSource("*modFile.AppendTextFile" + std::string(platform::com::kLineSeparator) + std::to_string(label));
    e.setDescription(e.description() + "\r\nFile Name: " + std::string(sFileName) + "\r\nText: " +
                     std::string(sText));
    throw e;
  }
}

void QuickLog(std::string_view sFileName, std::string_view sSource, std::string_view sMessage) {
  int label = 100;
  platform::com::withErrorSource("modFile.QuickLog", platform::com::kBlankSeparator, label, [&] {
    std::string line(sSource);
    line += "[" + platform::text::DateTimeToStr(platform::text::NowDateTime()) + "]: ";
    line += sMessage;
    label = 102;
    AppendTextFile(sFileName, line);
  });
}

void LogError(std::string_view sFileName, int32_t lNumber, std::string_view sSource, std::string_view sDescription) {
  int label = 100;
  platform::com::withErrorSource("modFile.LogError", platform::com::kBlankSeparator, label, [&] {
    QuickLog(sFileName, "Error " + std::to_string(lNumber) + " at " + std::string(sSource), sDescription);
  });
}

}  // namespace reports::modFile
