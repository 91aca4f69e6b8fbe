// A child program for the exit-code tests. It links platform_machine as every program of ours does.
//   exit CODE           prints "bye" without a newline, then ExitProcess(CODE)
//   return CODE         returns CODE from main
//   fork-exit CODE RET  a forked copy calls ExitProcess(CODE); once it has ended, returns RET
//   undo-exit CODE RET  ExitProcess(CODE), but an atexit handler ends the process with _exit(RET)
//   crash-exit CODE     ExitProcess(CODE), but an atexit handler raises SIGSEGV
//   exec CODE           execs /bin/sh -c "exit CODE"
//   exec-self CODE      execs itself with "exit CODE"
//   grandchild          prints whether it sees the channel variable, starts itself as "probe" straight from the
//                       inherited environment, waits for it and returns 7
//   probe               prints whether it sees the variable and how many sockets it holds, then ExitProcess(314)
//   wait                prints "ready" and waits until it is ended
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine/process.h"
#include "platform/text/usage.h"

extern char** environ;

namespace {

uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

int socketsHeld() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* e = ::readdir(dir)) {
    struct stat st;
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    if (e->d_name[0] != '.' && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ++count;
  }
  ::closedir(dir);
  return count;
}

const char* channelVariable() {
  const char* v = std::getenv("QEL_EXIT_CODE_FD");
  return v ? v : "none";
}

int undoStatus = 0;

}  // namespace

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::printf("usage: platform_machine_exit_child exit|return|fork-exit|... ARGUMENTS (a test program)\n");
    return 0;
  }
  if (argc < 2) return 100;
  std::string mode = argv[1];
  if (mode == "exit" && argc > 2) {
    std::printf("bye");
    platform::machine::ExitProcess(number(argv[2]));
  }
  if (mode == "return" && argc > 2) return static_cast<int>(number(argv[2]));
  if (mode == "fork-exit" && argc > 3) {
    pid_t pid = ::fork();
    if (pid == 0) platform::machine::ExitProcess(number(argv[2]));
    ::waitpid(pid, nullptr, 0);
    return static_cast<int>(number(argv[3]));
  }
  if (mode == "undo-exit" && argc > 3) {
    undoStatus = static_cast<int>(number(argv[3]));
    std::atexit([] { ::_exit(undoStatus); });
    platform::machine::ExitProcess(number(argv[2]));
  }
  if (mode == "crash-exit" && argc > 2) {
    std::atexit([] {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    });
    platform::machine::ExitProcess(number(argv[2]));
  }
  if (mode == "exec" && argc > 2) {
    std::string script = std::string("exit ") + argv[2];
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    return 101;
  }
  if (mode == "exec-self" && argc > 2) {
    ::execl("/proc/self/exe", argv[0], "exit", argv[2], static_cast<char*>(nullptr));
    return 101;
  }
  if (mode == "grandchild") {
    std::printf("child var=%s\n", channelVariable());
    std::fflush(stdout);
    char probe[] = "probe";
    char* args[] = {argv[0], probe, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 102;
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::printf("probe status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 7;
  }
  if (mode == "wait") {
    std::printf("ready");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  if (mode == "probe") {
    std::printf("probe var=%s sockets=%d\n", channelVariable(), socketsHeld());
    platform::machine::ExitProcess(314);
  }
  return 100;
}
