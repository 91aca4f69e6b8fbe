// qelplughost FD: runs one setup plug-in library for the setup engine, which talks to it over the socket FD.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/plugins/plugin_host.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("usage: qelplughost FD\nRuns one setup plug-in library for the setup engine, which talks to it over "
              "the socket FD.");
    return 0;
  }
  if (argc != 2) return 2;
  return engine::plugins::RunPluginHost(std::atoi(argv[1]));
}
