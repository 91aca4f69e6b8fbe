// svchost.exe of the emulated machine: the process of a service that has no program of its own (W3SVC, IISADMIN
// and Schedule among them). Started by the service manager it reports running on its control socket and ends
// when the stop control comes; started otherwise, or when the manager gives up on it, it ends on SIGTERM or
// SIGINT.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/machine/service_control.h"
#include "platform/machine/services.h"
#include "platform/text/usage.h"

namespace services = platform::machine::services;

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
  auto control = services::ServiceControl::fromEnvironment();
  if (control) {
    // The signal still ends the process; a stop control ends it the same way.
    std::thread([&set] {
      int received = 0;
      sigwait(&set, &received);
      std::_Exit(0);
    }).detach();
    control->setState(services::kServiceRunning);
    while (control->waitForControl() != services::kControlStop) {
    }
    control->setState(services::kServiceStopped);
    return 0;
  }
  int received = 0;
  sigwait(&set, &received);
  return 0;
}
