// The control socket between the service manager (services.h) and a service program of ours.
//
// StartService binds a listening AF_UNIX stream socket at services/<NAME>.ctl of the machine root (mode 0600)
// and hands it to the new process under the descriptor named by QEL_SERVICE_CONTROL_FD, with the service's name
// in QEL_SERVICE_NAME. A program of ours takes it with ServiceControl::fromEnvironment and from then on answers
// every request on a thread of its own. A request is one line, "QUERY" or "CONTROL <n>"; the answer one line,
// "<state> <controls accepted> <exit code>", or "ERROR <win32 code>" for a control refused. Taking the socket
// leaves services/<NAME>.taken behind, so the manager knows the program answers before it has answered. A program
// that has not taken it is start pending for its first three seconds; one that never takes it does not answer, and
// the manager then treats it as running while its process lives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform::machine::services {

inline constexpr const char* kControlFdVariable = "QEL_SERVICE_CONTROL_FD";
inline constexpr const char* kServiceNameVariable = "QEL_SERVICE_NAME";

// The service program's end. Its state starts as start pending; a stop control makes it stop pending, a pause
// pause pending, a continue continue pending (when accepted), and the program is told through waitForControl.
class ServiceControl {
 public:
  // The end the service manager handed to this process, nullptr when it was not started as a service. The two
  // variables are removed from the environment and the descriptor is made close-on-exec.
  static std::unique_ptr<ServiceControl> fromEnvironment();
  ~ServiceControl();
  ServiceControl(const ServiceControl&) = delete;
  ServiceControl& operator=(const ServiceControl&) = delete;

  const std::string& serviceName() const { return name_; }
  void setState(uint32_t state, uint32_t exitCode = 0);
  void setControlsAccepted(uint32_t accepted);  // kAcceptStop (the default), kAcceptPauseContinue
  uint32_t state() const;
  // The next control received (stop, pause, continue); 0 when `timeoutMs` (negative: no limit) passed first.
  uint32_t waitForControl(int timeoutMs = -1);

 private:
  ServiceControl(int listenFd, std::string name);
  void serve();
  std::string answer(std::string_view request);

  int listenFd_;
  int wakeFds_[2] = {-1, -1};
  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t state_;
  uint32_t accepted_;
  uint32_t exitCode_ = 0;
  std::deque<uint32_t> controls_;
  std::thread thread_;
};

// A service that lives in a library hosted by svchost.exe (the service key's Parameters\ServiceDll) exports
// `extern "C" int ServiceMain(ServiceControl*)`: it runs the service on the control svchost took, reports its
// states there and returns the process's exit code once it has reported stopped.
inline constexpr const char* kServiceMainSymbol = "ServiceMain";
using ServiceMainFunction = int (*)(ServiceControl*);

namespace control_socket {

// Writes one of the services folder's own files of the machine root (0600, through a rename); 0 or the errno.
int writeRuntimeFile(const std::filesystem::path& path, std::string_view text);
// The file that says the service's last process reported stopped or was asked to stop (services/<NAME>.stopped).
std::filesystem::path stopReportPathOf(std::string_view serviceName);
// The file a program of ours leaves when it takes its control socket (services/<NAME>.taken).
std::filesystem::path takenPathOf(std::string_view serviceName);
// The socket file of a service (the name upper-cased).
std::filesystem::path pathOf(std::string_view serviceName);
// A new listening socket at pathOf(serviceName), close-on-exec; -1 with errno set.
int listen(std::string_view serviceName);
// Sends one request and reads the answer line; nullopt when nobody answered within `timeoutMs`.
std::optional<std::string> ask(std::string_view serviceName, std::string_view request, int timeoutMs);

}  // namespace control_socket

}  // namespace platform::machine::services
