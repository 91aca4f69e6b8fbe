#include "setup/console_cancel.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "engine/variables/script_variables.h"
#include "platform/ui/dispatcher.h"

namespace setup {
namespace {

// The handler only writes a byte (all it may do safely); the watcher thread does the rest.
int gPipe[2] = {-1, -1};
constexpr char kInterrupt = 'i', kStop = 's';

void OnInterrupt(int) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &kInterrupt, 1);
  errno = saved;
}

}  // namespace

ConsoleCancel::ConsoleCancel(platform::ui::Dispatcher& dispatcher) {
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
  watcher_ = std::thread([&dispatcher, read_end = gPipe[0]] {
    for (char c = 0;;) {
      const ssize_t n = ::read(read_end, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == kStop) return;
      engine::UpdateScriptVariable("VOSK_IsCancelled", "TRUE", "Console Interrupt");
      dispatcher.postWakeup();
    }
  });
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the second Ctrl+C ends the program
  ::sigaction(SIGINT, &action, nullptr);
}

ConsoleCancel::~ConsoleCancel() {
  if (!watcher_.joinable()) return;
  ::signal(SIGINT, SIG_DFL);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &kStop, 1);
  watcher_.join();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace setup
