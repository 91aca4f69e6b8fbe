// A service program for the tests of the service manager: it holds the pending states as long as it is told.
//   test_service [--take-after MS] [--start-pending MS] [--stop-pending MS] [--pausable] [--exit-code N]
//                [--crash-after MS] [--linger MS] [ARGS...]
// It reports start pending for the first MS milliseconds, then running; a stop control makes it stop pending
// for MS milliseconds before it ends with the exit code. With --pausable it takes pause and continue. Every
// argument after the options, and the service name, are written one per line to the file named by
// TEST_SERVICE_ECHO when that is set (so a test sees what StartService passed). With --crash-after it ends MS
// milliseconds after reporting running, without reporting stopped (a failure to the service manager). With
// --take-after it waits MS milliseconds before it takes its control socket (a program slow to load); with
// --linger its process lives MS milliseconds on after it has reported stopped (a program slow to end).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/machine/service_control.h"
#include "platform/machine/services.h"
#include "platform/text/usage.h"

namespace services = platform::machine::services;

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs("usage: platform_machine_test_service [--take-after MS] [--start-pending MS] [--stop-pending MS] "
               "[--pausable] [--exit-code N] [--crash-after MS] [--linger MS] [ARGS...]\n", stdout);
    return 0;
  }
  int takeAfter = 0, startPending = 0, stopPending = 0, exitCode = 0, crashAfter = -1, linger = 0;
  bool pausable = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--take-after" && i + 1 < argc) takeAfter = std::atoi(argv[++i]);
    else if (a == "--start-pending" && i + 1 < argc) startPending = std::atoi(argv[++i]);
    else if (a == "--stop-pending" && i + 1 < argc) stopPending = std::atoi(argv[++i]);
    else if (a == "--exit-code" && i + 1 < argc) exitCode = std::atoi(argv[++i]);
    else if (a == "--crash-after" && i + 1 < argc) crashAfter = std::atoi(argv[++i]);
    else if (a == "--linger" && i + 1 < argc) linger = std::atoi(argv[++i]);
    else if (a == "--pausable") pausable = true;
    else break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(takeAfter));
  auto control = services::ServiceControl::fromEnvironment();
  if (const char* echo = std::getenv("TEST_SERVICE_ECHO")) {
    std::ofstream out(echo);
    out << (control ? control->serviceName() : std::string("(no service)")) << "\n";
    for (; i < argc; ++i) out << argv[i] << "\n";
  }
  if (!control) return 2;
  if (pausable) control->setControlsAccepted(services::kAcceptStop | services::kAcceptPauseContinue);
  std::this_thread::sleep_for(std::chrono::milliseconds(startPending));
  control->setState(services::kServiceRunning);
  for (;;) {
    const uint32_t c = control->waitForControl(crashAfter);
    if (c == 0 && crashAfter >= 0) std::_Exit(3);
    if (c == services::kControlPause) control->setState(services::kServicePaused);
    if (c == services::kControlContinue) control->setState(services::kServiceRunning);
    if (c == services::kControlStop) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(stopPending));
  control->setState(services::kServiceStopped, static_cast<uint32_t>(exitCode));
  std::this_thread::sleep_for(std::chrono::milliseconds(linger));
  return exitCode;
}
