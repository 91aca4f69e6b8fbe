// Creates an object by ProgID and makes late-bound calls on it, printing each result: the second process of
// the activation tests.  Usage: platform_com_test_client <ProgID> <method> [<integer argument>] ...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/text/usage.h"

int main(int argc, char** argv) {
  using namespace platform::com;
  constexpr char kUsage[] = "usage: platform_com_test_client PROGID METHOD [ARGUMENT]...\n";
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    ComPtr<IDispatch> object = query<IDispatch>(CreateObject(argv[1]));
    if (!object) throw ComError(vb::kNotSupported);
    std::vector<Variant> args;
    for (int i = 3; i < argc; ++i) args.emplace_back(std::string(argv[i]));
    Variant result = object->Invoke(argv[2], InvokeKind::Method, args);
    std::printf("%s\n", CStr(result).c_str());
    return 0;
  } catch (const ComError& e) {
    std::printf("error %d %s: %s\n", e.number(), e.source().c_str(), e.description().c_str());
    return 1;
  }
}
