#include "engine/system_services.h"

#include <gtest/gtest.h>

#include "engine/engine_context.h"

namespace engine {
namespace {

// Without the adapters an installation fails with an error naming what is missing, never a silent success.
TEST(MissingServices, InstallationsFailNamingTheService) {
  EngineContext context;
  std::string error;
  WindowsInstallerRun run;
  try {
    context.windows_installer().RunWindowsInstaller(context, run, error);
    FAIL() << "a run without a Windows Installer succeeded";
  } catch (const MissingServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("Windows Installer service is not available"), std::string::npos);
  }
  EXPECT_THROW(context.windows_installer().RenameMsiShortcuts("C:\\a.msi", {"P1_1", "A~1|A", "d"}),
               MissingServiceError);
  try {
    context.native_engine().NativeSpooler(context, "Write Registry", 3, false);
    FAIL() << "a native action without a native engine succeeded";
  } catch (const MissingServiceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Write Registry: the native install engine", 0), 0u) << e.what();
  }
  EXPECT_THROW(context.native_engine().NativeSpooler(context, "DELAYEDINSTALL", 0, false), MissingServiceError);
  EXPECT_THROW(context.native_engine().AppendNativeLogs(context, "C:\\x"), MissingServiceError);
  EXPECT_EQ(context.native_engine().NativeResult(), kInstallFailed);

  // The queue itself is kept: the interpreter queues the headers at the start of every run.
  context.windows_installer().QueueMsiProperty("AFA17E97D", "FALSE");
  auto& queue = static_cast<NoWindowsInstaller&>(context.windows_installer());
  EXPECT_EQ(queue.queued(), (std::vector<std::string>{"AFA17E97D", "FALSE"}));
}

}  // namespace
}  // namespace engine
