// services.exe of the emulated machine: the service manager's watch over one service process. The manager starts
// it for a service that has failure actions; it waits for the process to end and, when that was a failure, takes
// the service's failure action (services.h, watchForFailure).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/services.h"
#include "platform/text/usage.h"

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv) || argc != 5 || std::string(argv[1]) != "--watch") {
    std::fputs("usage: services --watch NAME PID STARTTIME  (started by the service manager)\n",
               argc >= 2 && platform::text::AsksForUsage(argc, argv) ? stdout : stderr);
    return platform::text::AsksForUsage(argc, argv) ? 0 : 2;
  }
  platform::machine::services::watchForFailure(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
  return 0;
}
