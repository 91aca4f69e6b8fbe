// A private X display (Xvfb) for tests that need windows; DISPLAY names it while the object lives. ready() is
// false when Xvfb could not be started (the test then skips). Trayer puts a system tray on it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace platform::ui::testing {

class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char xvfb[] = "Xvfb", displayfd[] = "-displayfd", three[] = "3", nolisten[] = "-nolisten", tcp[] = "tcp";
    char* argv[] = {xvfb, displayfd, three, nolisten, tcp, nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char number[16] = {};
    if (pid_ != 0 && ::read(fds[0], number, sizeof number - 1) > 0) {
      std::string text(number);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      display_ = ":" + text;
      const char* old = std::getenv("DISPLAY");
      previous_ = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv("DISPLAY", display_.c_str(), 1);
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
  Trayer() {
    char trayer[] = "trayer", edge[] = "--edge", bottom[] = "bottom", align[] = "--align", right[] = "right";
    char* argv[] = {trayer, edge, bottom, align, right, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "trayer", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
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
