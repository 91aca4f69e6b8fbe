// The channel that carries a child's full 32-bit exit code to the parent that started it with Process::start.
// A host exit status holds only eight bits; ExitProcess (process.h) sends the whole code over a datagram socket
// whose descriptor the parent passes in QEL_EXIT_CODE_FD. Internal to this library.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::machine::exit_channel {

inline constexpr std::string_view kVariable = "QEL_EXIT_CODE_FD";

// The host exit status that stands for `code`: its low eight bits, or 255 when those are 0 but the code is not,
// so that no failure reaches a host parent as success.
int hostStatus(uint32_t code);

// The parent's end of one child's channel. open() makes the pair: `childFd` (not close-on-exec once the spawn
// duplicates it onto itself, at least 3) goes to the child, the object keeps its own end.
class ParentEnd {
 public:
  ParentEnd() = default;
  ~ParentEnd();
  ParentEnd(ParentEnd&& other) noexcept;
  ParentEnd& operator=(ParentEnd&& other) noexcept;
  ParentEnd(const ParentEnd&) = delete;
  ParentEnd& operator=(const ParentEnd&) = delete;

  // False when no socket could be made (the child then simply runs without a channel).
  bool open();
  int childFd() const { return childFd_; }
  // Closes the child's end in this process (after the spawn).
  void closeChildEnd();
  // The code the process `pid` recorded last, without waiting; closes the channel.
  std::optional<uint32_t> take(pid_t pid);
  void close();

 private:
  int fd_ = -1;
  int childFd_ = -1;
};

}  // namespace platform::machine::exit_channel
