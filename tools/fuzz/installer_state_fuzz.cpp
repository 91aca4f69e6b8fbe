// The installer state file. Input: the file. Promise: what is read is written back in a form that reads back as
// the same state (loading the written text and writing it again gives the same text).
#include <filesystem>
#include <fstream>

#include "engine/component_model.h"
#include "engine/engine_errors.h"
#include "engine/state/installer_state.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr const char* kPath = "C:\\Fuzz\\setup.dat";

// Loads the file at kPath holding `bytes`; the text a full save of it writes, or nothing when it is refused.
std::optional<std::string> loadAndWrite(const std::string& bytes) {
  const auto host = *platform::machine::resolveWindowsPath(kPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  engine::ClearScriptVariables();
  engine::InstallerState state;
  engine::ComponentModel components;
  std::string platform;
  try {
    engine::LoadInstallerState(state, components, platform, kPath, false, false);
  } catch (const engine::EngineError&) {
    return std::nullopt;
  }
  return engine::InstallerStateText(state, components, platform, "C:\\DATA");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::machine::TestMachine& machine = *new platform::machine::TestMachine;  // kept to the end
  (void)machine;
  const auto first = loadAndWrite(std::string(reinterpret_cast<const char*>(data), size));
  if (!first) return 0;
  const auto second = loadAndWrite(*first);
  QEL_FUZZ_CHECK(second.has_value(), "the written state file is refused");
  QEL_FUZZ_CHECK(*second == *first, "written again as another text:\n" + *first + "\n---\n" + *second);
  return 0;
}
