// Ends the process with an exit code from deep inside a run, past every error report and clean-up: the
// structure check's failure (314) and the end after the setup media were removed. The program body catches it
// around RunScript and exits with the code at once.
#pragma once

#include <string>

namespace engine {

class ProcessExit {
 public:
  explicit ProcessExit(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace engine
