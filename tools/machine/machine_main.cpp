#include <iostream>

#include "tools/machine/machine_tool.h"

int main(int argc, char** argv) {
  return machine_tool::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
