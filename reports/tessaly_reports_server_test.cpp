// The server as the report pages meet it: registered from the built library, activated by ProgID, and called
// through comcall, the command-line host that stands for the pages.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/com/catalog.h"
#include "platform/com/class_registry.h"
#include "reports/reports_interfaces.h"
#include "reports/reports_test_support.h"

extern char** environ;

namespace reports {
namespace {

using namespace reports::testing;

const std::string kLibrary = std::string(QEL_BIN_DIR) + "/Tessaly_Reports.so";
const std::string kComcall = std::string(QEL_BIN_DIR) + "/comcall";

struct ComcallRun {
  int code = -1;
  std::string out;
};

ComcallRun comcall(const std::vector<std::string>& args) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::vector<char*> argv{const_cast<char*>(kComcall.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kComcall.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  ComcallRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

TEST(TessalyReportsServer, RegisteredAndCalledByNameThroughComcall) {
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(host("C:\\Temp"));
  ASSERT_EQ(platform::com::registerServerLibrary(kLibrary), 0);
  auto registration = platform::com::lookupClass(kReportsProgId);
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->clsid, kReportsClsid);
  EXPECT_EQ(platform::com::catalog::declaredAttribute(kReportsClsid),
            platform::com::TransactionAttribute::NotSupported);

  ComcallRun made = comcall({kReportsProgId, "RunReport", "mos", "C:\\Temp", fixture("mos.xml"), "C:\\Temp\\r.log"});
  ASSERT_EQ(made.code, 0) << made.out;
  const std::string pdf = made.out.substr(0, made.out.find('\n'));
  EXPECT_EQ(pdf.rfind("C:\\Temp\\mos", 0), 0u);
  EXPECT_NE(run("pdftotext '" + host(pdf).string() + "' -").find("HILL, HAL"), std::string::npos);
  ComcallRun killed = comcall({kReportsProgId, "KillTempReport", pdf});
  EXPECT_EQ(killed.code, 0) << killed.out;
  EXPECT_FALSE(std::filesystem::exists(host(pdf)));

  ComcallRun undefined = comcall({kReportsProgId, "RunReport", "foo", "C:\\Temp", "<x/>", ""});
  EXPECT_EQ(undefined.code, 1);
  EXPECT_NE(undefined.out.find("Number: -2147221504 (0x80040000)"), std::string::npos) << undefined.out;
  EXPECT_NE(undefined.out.find("Source: *Reports.RunReport - Tessaly_Reports 100"), std::string::npos)
      << undefined.out;
  EXPECT_NE(undefined.out.find("Description: Undefined report: foo"), std::string::npos) << undefined.out;
}

}  // namespace
}  // namespace reports
