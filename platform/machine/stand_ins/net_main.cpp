// net.exe of the emulated machine: "net start [service]" and "net stop service", by key name or display name,
// over the service store of platform/machine (services.h). Messages as the Windows tool words them.
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine/services.h"
#include "platform/text/usage.h"

namespace svc = platform::machine::services;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (platform::text::AsksForUsage(args)) {
    std::cout << "usage: net start [SERVICE] | net stop SERVICE\n";
    return 0;
  }
  auto usage = [] {
    std::cerr << "The syntax of this command is:\n\nNET START [service]\nNET STOP service\n";
    return 1;
  };
  if (args.empty()) return usage();
  std::string verb = args[0];
  for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string name;
  for (size_t i = 1; i < args.size(); ++i) name += (i > 1 ? " " : "") + args[i];
  if (verb == "start" && name.empty()) {
    std::cout << "These Windows services are started:\n\n";
    for (const auto& s : svc::list())
      if (svc::running(s)) std::cout << "   " << s.displayName << "\n";
    std::cout << "\nThe command completed successfully.\n";
    return 0;
  }
  if ((verb != "start" && verb != "stop") || name.empty()) return usage();
  auto service = svc::find(name);
  if (!service) {
    std::cerr << "The service name is invalid.\n\nMore help is available by typing NET HELPMSG 2185.\n";
    return 2;
  }
  std::vector<std::string> done;
  const uint32_t e = verb == "start" ? svc::start(name, &done) : svc::stop(name, &done);
  for (const std::string& d : done)
    std::cout << "The " << d << " service " << (verb == "start" ? "was started" : "was stopped") << " successfully.\n";
  if (e == 0) return 0;
  if (e == svc::kErrorServiceAlreadyRunning)
    std::cerr << "The requested service has already been started.\n\nMore help is available by typing NET HELPMSG 2182.\n";
  else if (e == svc::kErrorServiceNotActive)
    std::cerr << "The " << service->displayName << " service is not started.\n\nMore help is available by typing NET HELPMSG 3521.\n";
  else
    std::cerr << "System error " << e << " has occurred.\n";
  return 2;
}
