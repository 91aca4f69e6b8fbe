#include "platform/machine/test_support.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/wait.h>

#include "platform/machine/file_share.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/registry_store.h"

namespace platform::machine {

FileHolderProcess::FileHolderProcess(std::string_view windowsPath, uint32_t access, uint32_t shareMode) {
  int ready[2], release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    FileHandle h = CreateFile(windowsPath, access, shareMode, kOpenExisting, 0);
    char c = h == kInvalidFileHandle ? 'n' : 'y';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char c = 0;
  held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
  ::close(ready[0]);
}

FileHolderProcess::~FileHolderProcess() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::filesystem::path testTempFolder() {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
}

void removeFolderAtExit(const std::filesystem::path& folder) {
  static std::mutex m;
  // Never destroyed: the exit handler reads them after every static object may be gone.
  static auto* folders = new std::vector<std::string>;
  std::lock_guard lock(m);
  if (folders->empty())
    std::atexit([] {
      const char* keep = std::getenv("QEL_KEEP_TEST_MACHINES");
      if (keep && *keep == '1') return;
      for (const std::string& f : *folders) {
        std::error_code ignored;
        std::filesystem::remove_all(f, ignored);
      }
    });
  folders->push_back(folder.string());
}

TestMachine::TestMachine(const Profile& profile, bool initialize) : previous_(machineRoot()) {
  static std::atomic<int> counter{0};
  auto parent = testTempFolder() / "machines";
  std::filesystem::create_directories(parent);
  // A name no other process or earlier run holds: pid, a counter, and mkdtemp's random suffix.
  std::string pattern =
      (parent / ("m" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a test machine root");
  root_ = pattern;
  if (initialize)
    initializeMachineAt(root_, profile);
  else
    setMachineRoot(root_);
}

TestMachine::~TestMachine() {
  store::closeThreadConnection();
  setMachineRoot(previous_);
  const char* keep = std::getenv("QEL_KEEP_TEST_MACHINES");
  if (keep && *keep == '1') return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

SmallDisk::SmallDisk(std::filesystem::path folder, uint64_t bytes) : folder_(std::move(folder)) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path saved = testTempFolder() / ("small-disk-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(reinterpret_cast<uintptr_t>(this)));
  fs::remove_all(saved, ec);
  store::closeThreadConnection();  // the registry database moves onto the new file system, its log folded in
  fs::copy(folder_, saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    reason_ = "cannot copy " + folder_.string() + ": " + ec.message();
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = "cannot mount a small tmpfs over " + folder_.string() + " (needs root): " + std::strerror(errno);
    fs::remove_all(saved, ec);
    return;
  }
  mounted_ = true;
  fs::copy(saved, folder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  fs::remove_all(saved, ec);
}

SmallDisk::~SmallDisk() {
  if (!mounted_) return;
  store::closeThreadConnection();
  ::umount2(folder_.c_str(), MNT_DETACH);
}

uint64_t SmallDisk::freeBytes() const {
  struct statvfs st{};
  if (::statvfs(folder_.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

void SmallDisk::fill(uint64_t leaveFree) {
  const int fd = ::open((folder_ / ".small-disk-filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const std::string chunk(4096, '\0');
  for (uint64_t free = freeBytes(); free > leaveFree; free = freeBytes()) {
    const uint64_t want = std::min<uint64_t>(free - leaveFree, chunk.size());
    if (::write(fd, chunk.data(), want) <= 0) break;
  }
  ::close(fd);
}

void SmallDisk::unfill() { ::unlink((folder_ / ".small-disk-filler").c_str()); }

}  // namespace platform::machine
