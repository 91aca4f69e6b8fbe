// svchost.exe of the emulated machine: the process of a service that has no program of its own (W3SVC and
// IISADMIN among them). It runs until it is told to end (SIGTERM or SIGINT, what stopping the service sends).
#include <signal.h>

#include <cstdio>
#include <string>

#include "platform/text/usage.h"

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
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
