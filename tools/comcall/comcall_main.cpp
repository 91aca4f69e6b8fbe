#include <iostream>
#include <string>
#include <vector>

#include "platform/machine/machine_root.h"
#include "platform/text/usage.h"
#include "tools/comcall/comcall.h"

int main(int argc, char** argv) {
  // The classes live in a machine's registry: a machine that `machine init` laid out, never a new empty one.
  if (!platform::text::AsksForUsage(argc, argv)) {
    if (const std::string problem = platform::machine::machineRootProblem(platform::machine::machineRoot());
        !problem.empty()) {
      std::cerr << "comcall: " << problem << "\n";
      return 1;
    }
  }
  return tools::comcall::main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
