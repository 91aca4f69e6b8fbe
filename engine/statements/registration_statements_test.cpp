#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"

namespace engine {
namespace {

// Records what the statements hand to the installation services.
class RecordingRegistration : public NoRegistrationServices {
 public:
  std::vector<std::string>* calls = nullptr;
  bool ExtractGameUXHelper(const std::string& folder) override {
    calls->push_back("extract " + folder);
    return true;
  }
  int32_t GameExplorerInstall(const std::string& gdf, const std::string& folder, int32_t scope) override {
    calls->push_back("install " + gdf + " " + folder + " " + std::to_string(scope));
    return 0;
  }
  int32_t GameExplorerUninstall(const std::string& gdf) override {
    calls->push_back("uninstall " + gdf);
    return 0;
  }
};

TEST(GamesExplorerStatements, ScopeFromAllUsersAndExpandedPaths) {
  platform::machine::TestMachine machine;
  ClearScriptVariables();
  EngineContext context;
  std::vector<std::string> calls;
  auto services = std::make_unique<RecordingRegistration>();
  services->calls = &calls;
  context.SetRegistration(std::move(services));
  StatementRegistry registry;
  RegisterRegistrationStatements(registry);
  SetScriptVariable("SUPPORTDIR", "C:\\Temp\\\\qel1\\", "test");
  SetScriptVariable("TARGETDIR", "C:\\Games\\\\Range", "test");
  for (const char* allUsers : {"true", "FALSE", "1"}) {
    SetScriptVariable("ALLUSERS", allUsers, "test");
    testing::RunStatement(context, registry, "Create Games Explorer", {"$TARGETDIR$\\range.exe", "$TARGETDIR$"});
  }
  testing::RunStatement(context, registry, "Delete Games Explorer", {"$TARGETDIR$\\range.exe"});
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "extract C:\\Temp\\qel1\\", "install C:\\Games\\Range\\range.exe C:\\Games\\Range 3",
                       "extract C:\\Temp\\qel1\\", "install C:\\Games\\Range\\range.exe C:\\Games\\Range 2",
                       "extract C:\\Temp\\qel1\\", "install C:\\Games\\Range\\range.exe C:\\Games\\Range 2",
                       "extract C:\\Temp\\qel1\\", "uninstall C:\\Games\\Range\\range.exe"}));
}

TEST(RegisterLibraryStatement, AnswersInTheVariableOnlyWhenOneIsNamed) {
  platform::machine::TestMachine machine;
  ClearScriptVariables();
  EngineContext context;
  StatementRegistry registry;
  RegisterRegistrationStatements(registry);
  const std::string before = SaveVariablesToCommaText();
  testing::RunStatement(context, registry, "Register Library", {"C:\\none.dll", "TRUE", ""});
  EXPECT_EQ(SaveVariablesToCommaText(), before);
  testing::RunStatement(context, registry, "Register Library", {"C:\\none.dll", "TRUE", "Outcome"});
  EXPECT_EQ(GetScriptVariable("OUTCOME"), "FALSE");
}

}  // namespace
}  // namespace engine
