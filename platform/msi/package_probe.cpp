#include "platform/msi/package_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/msi/msi_codes.h"
#include "platform/msi/package_database.h"

extern char** environ;

namespace platform::msi {
namespace {

// A probe that has not finished after this long is taken for one that loops on the damaged file.
constexpr auto kProbeTimeLimit = std::chrono::seconds(120);
constexpr rlim_t kProbeCpuSeconds = 60;

struct Probe {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

using Identity = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;

struct ProbeState {
  std::mutex mutex;
  std::optional<Probe> probe;
  std::map<Identity, ProbeVerdict> verdicts;
};

ProbeState& state() {
  static auto* s = new ProbeState();
  return *s;
}

Probe defaultProbe() {
#ifdef QEL_BIN_DIR
  return {std::filesystem::path(QEL_BIN_DIR) / "msiexec", {kPackageProbeSwitch}};
#else
  return {"msiexec", {kPackageProbeSwitch}};
#endif
}

// Runs the probe on `file` in a child process and waits for its verdict.
ProbeVerdict runProbe(const Probe& probe, const std::filesystem::path& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // libmsi's complaints about a damaged file are not the caller's output.
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> args{probe.program.string()};
  args.insert(args.end(), probe.arguments.begin(), probe.arguments.end());
  args.push_back(file.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ProbeVerdict::Unavailable;
  const auto deadline = std::chrono::steady_clock::now() + kProbeTimeLimit;
  auto pause = std::chrono::microseconds(500);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return ProbeVerdict::NotAPackage;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return ProbeVerdict::NotAPackage;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  // A program that cannot be run at all (exec failed in the child) says nothing about the file.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ProbeVerdict::Unavailable;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProbeVerdict::Readable : ProbeVerdict::NotAPackage;
}

}  // namespace

void SetPackageProbeProgram(std::filesystem::path program, std::vector<std::string> arguments) {
  ProbeState& s = state();
  std::lock_guard lock(s.mutex);
  s.probe = Probe{std::move(program), std::move(arguments)};
  s.verdicts.clear();
}

ProbeVerdict ProbePackage(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ProbeVerdict::NotAPackage;
  const Identity identity{st.st_dev,          st.st_ino,          st.st_size,         st.st_mtim.tv_sec,
                          st.st_mtim.tv_nsec, st.st_ctim.tv_sec,  st.st_ctim.tv_nsec};
  ProbeState& s = state();
  Probe probe;
  {
    std::lock_guard lock(s.mutex);
    if (auto it = s.verdicts.find(identity); it != s.verdicts.end()) return it->second;
    probe = s.probe ? *s.probe : defaultProbe();
  }
  const ProbeVerdict verdict = runProbe(probe, file);
  if (verdict != ProbeVerdict::Unavailable) {
    std::lock_guard lock(s.mutex);
    s.verdicts[identity] = verdict;
  }
  return verdict;
}

int RunPackageProbe(const std::filesystem::path& file) {
  // A file that makes libmsi loop ends the probe rather than the machine's patience.
  const rlimit cpu{kProbeCpuSeconds, kProbeCpuSeconds};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // libmsi names what it finds inconsistent (a string pool that does not add up, a column out of range) as a
  // critical message and reads on with what it has: such a package is damaged, whatever it would go on to do.
  static bool damaged = false;
  g_log_set_default_handler(
      [](const gchar*, GLogLevelFlags level, const gchar*, gpointer) {
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) damaged = true;
      },
      nullptr);
  uint32_t error = 0;
  std::unique_ptr<PackageDatabase> db = PackageDatabase::openUnprobed(file, OpenMode::ReadOnly, &error);
  if (!db) return 2;
  db->readThrough();
  return damaged ? 2 : 0;
}

}  // namespace platform::msi
