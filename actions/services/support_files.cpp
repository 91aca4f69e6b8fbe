#include "actions/services/support_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/machine/windows_path.h"

namespace actions {

std::filesystem::path WriteSupportFile(std::string_view supportFolder, std::string_view name, std::string_view bytes,
                                       bool program) {
  const auto folder = platform::machine::resolveWindowsPath(supportFolder);
  if (!folder) throw std::runtime_error("the support folder " + std::string(supportFolder) + " is not on the machine");
  struct stat info {};
  if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0)
    throw std::runtime_error("the support folder " + std::string(supportFolder) + " is not a private folder of this user");
  const std::filesystem::path host = *folder / std::string(name);
  ::unlink(host.c_str());
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, program ? 0700 : 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + host.string());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(host.c_str());
      throw std::runtime_error("cannot write " + host.string());
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return host;
}

}  // namespace actions
