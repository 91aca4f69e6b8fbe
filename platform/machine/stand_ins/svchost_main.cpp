// svchost.exe of the emulated machine: the process of a service that has no program of its own (W3SVC and
// IISADMIN among them). It runs until it is told to end (SIGTERM or SIGINT, what stopping the service sends).
#include <signal.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs("usage: svchost [-k GROUP]\n", stdout);
    return 0;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int received = 0;
  sigwait(&set, &received);
  return 0;
}
