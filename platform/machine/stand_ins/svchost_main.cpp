// svchost.exe of the emulated machine: the process of a service that has no program of its own (W3SVC, IISADMIN
// and Schedule among them). Started by the service manager it reports running on its control socket and ends
// when the stop control comes; started otherwise, or when the manager gives up on it, it ends on SIGTERM or
// SIGINT. A service whose key names a library (Parameters\ServiceDll) runs in that library: svchost loads it and
// hands its control to the library's ServiceMain.
#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/machine/registry.h"
#include "platform/machine/service_control.h"
#include "platform/machine/services.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/usage.h"

namespace pm = platform::machine;
namespace services = platform::machine::services;

namespace {

constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;

// The host file of the service's library, nullopt when its key names none.
std::optional<std::string> serviceDll(const std::string& service, std::string* windowsPath) {
  auto value = pm::readRegistryText(pm::HKEY_LOCAL_MACHINE,
                                    "SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Parameters", "ServiceDll",
                                    pm::kKeyWow64_64Key);
  if (!value || value->empty()) return std::nullopt;
  *windowsPath = pm::ExpandEnvironmentStrings(*value);
  // The service's library is the native one, whatever this program's bitness.
  void* redirection = nullptr;
  pm::Wow64DisableWow64FsRedirection(&redirection);
  auto host = pm::resolveWindowsPath(*windowsPath);
  pm::Wow64RevertWow64FsRedirection(redirection);
  return host ? host->string() : std::string();
}

int runHosted(services::ServiceControl& control, const std::string& host, const std::string& windowsPath) {
  void* library = host.empty() ? nullptr : dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "svchost: cannot load %s: %s\n", windowsPath.c_str(), host.empty() ? "no such file" : dlerror());
    control.setState(services::kServiceStopped, kErrorModNotFound);
    return 1;
  }
  auto entry = reinterpret_cast<services::ServiceMainFunction>(dlsym(library, services::kServiceMainSymbol));
  if (entry == nullptr) {
    std::fprintf(stderr, "svchost: %s has no %s\n", windowsPath.c_str(), services::kServiceMainSymbol);
    control.setState(services::kServiceStopped, kErrorProcNotFound);
    return 1;
  }
  return entry(&control);
}

}  // namespace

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
    std::string windowsPath;
    if (auto host = serviceDll(control->serviceName(), &windowsPath)) return runHosted(*control, *host, windowsPath);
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
