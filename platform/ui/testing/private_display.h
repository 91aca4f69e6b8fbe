// A private X display (Xvfb) for tests that need windows; DISPLAY names it while the object lives. ready() is
// false when Xvfb could not be started (the test then skips). Trayer puts a system tray on it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui::testing {

// Starts a helper program of a test (an X server, a tray) that cannot outlive the test: it ends when the
// thread that started it does (a test killed by a sanitizer or a crash included), and it holds none of the
// test's standard streams, so a test runner reading them is never kept waiting by it. `pass_fd`, when not -1,
// is handed to the program as descriptor 3. Returns the process id, 0 when it could not be started.
inline pid_t StartTestHelper(std::initializer_list<const char*> arguments, int pass_fd = -1) {
  std::vector<char*> argv;
  for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  // A program that cannot be run is told apart from one that runs: the failed exec writes into this pipe,
  // which a successful one closes.
  int failed[2];
  if (::pipe2(failed, O_CLOEXEC) != 0) return 0;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the test ended before the line above
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (pass_fd >= 0) ::dup2(pass_fd, 3);
    ::execvp(argv[0], argv.data());
    const char mark = 1;
    (void)!::write(failed[1], &mark, 1);
    ::_exit(127);
  }
  ::close(failed[1]);
  char mark = 0;
  const bool ran = pid > 0 && ::read(failed[0], &mark, 1) == 0;
  ::close(failed[0]);
  if (pid > 0 && !ran) ::waitpid(pid, nullptr, 0);
  return ran ? pid : 0;
}

class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = StartTestHelper({"Xvfb", "-displayfd", "3", "-nolisten", "tcp"}, fds[1]);
    ::close(fds[1]);
    char number[16] = {};
    if (pid_ != 0 && ::read(fds[0], number, sizeof number - 1) > 0) {
      std::string text(number);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      display_ = ":" + text;
      const char* old = std::getenv("DISPLAY");
      previous_ = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv("DISPLAY", display_.c_str(), 1);
      // With a display and no session bus, libdbus (under Qt) starts one for the display: it forks this
      // threaded program to run dbus-launch, and under AddressSanitizer such a child can find a lock of the
      // sanitizer held by another thread and spin for ever. A bus address that cannot be reached fails at once;
      // it stays for the rest of the program, whose Qt may look for the bus again after the display has gone.
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qel-test-session-bus", 0);
    }
    ::close(fds[0]);
  }
  ~PrivateDisplay() {
    if (previous_) ::setenv("DISPLAY", previous_->c_str(), 1);
    else ::unsetenv("DISPLAY");
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return !display_.empty(); }
  // Whether the server takes connections within `ms`: Xvfb names its display a moment before, and a server
  // that lost its display number to another one started at the same time goes away.
  bool accepting(int ms = 5000) const {
    if (!ready()) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", display_.c_str() + 1);
    for (int waited = 0; waited <= ms; waited += 50) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (ok && (pid_ == 0 || ::waitpid(pid_, nullptr, WNOHANG) == 0)) return true;
      ::usleep(50'000);
    }
    return false;
  }
  const std::string& name() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::optional<std::string> previous_;
};

// trayer, a small system tray, on the display DISPLAY names (the tests' notification area). started() is false
// when it could not be run (the test then skips).
class Trayer {
 public:
  Trayer() { pid_ = StartTestHelper({"trayer", "--edge", "bottom", "--align", "right"}); }
  ~Trayer() { stop(); }
  Trayer(const Trayer&) = delete;
  Trayer& operator=(const Trayer&) = delete;
  void stop() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool started() const { return pid_ != 0; }

 private:
  pid_t pid_ = 0;
};

}  // namespace platform::ui::testing
