#include <iostream>
#include <string>
#include <vector>

#include "tools/comcall/comcall.h"

int main(int argc, char** argv) {
  return tools::comcall::main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
