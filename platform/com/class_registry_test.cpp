#include "platform/com/class_registry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/catalog.h"
#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/com/registry_access.h"
#include "platform/com/testing/test_interfaces.h"
#include "platform/machine/test_support.h"

extern char** environ;

namespace platform::com {
namespace {

namespace fs = std::filesystem;
using testing::ICounter;
using testing::kCounterClsid;

const std::string kServer = std::string(QEL_BIN_DIR) + "/libplatform_com_test_server.so";
const std::string kClient = std::string(QEL_BIN_DIR) + "/platform_com_test_client";

// Runs a program and returns its standard output.
std::string run(std::vector<std::string> argv) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

class ClassRegistryTest : public ::testing::Test {
 protected:
  // A private machine root; it is named in the environment (before the runtime first touches the registry), so
  // the runtime library and the child processes work on it too.
  void SetUp() override { ASSERT_EQ(registerServerLibrary(kServer), 0); }
  machine::TestMachine machine_;
};

TEST_F(ClassRegistryTest, RegistrationWritesTheClassEntries) {
  using machine::HKEY_CLASSES_ROOT;
  const std::string clsid = kCounterClsid.str();
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", ""), clsid);
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid, ""), "QelTest Counter");
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\ProgID", ""), "QelTest.Counter");
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", ""),
            fs::path(kServer).lexically_normal().string());
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"),
            "Apartment");
  // HKCR is HKLM\SOFTWARE\Classes.
  EXPECT_EQ(reg::getString(machine::HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\qeltest.counter\\CLSID", ""), clsid);
  EXPECT_EQ(catalog::declaredAttribute(kCounterClsid), TransactionAttribute::Required);

  auto found = lookupClass("QELTEST.COUNTER");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->clsid, kCounterClsid);
  EXPECT_EQ(found->progId, "QelTest.Counter");

  ASSERT_EQ(unregisterServerLibrary(kServer), 0);
  EXPECT_FALSE(lookupClass("QelTest.Counter"));
  EXPECT_FALSE(catalog::declaredAttribute(kCounterClsid));
  try {
    CreateObject("QelTest.Counter");
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), vb::kCantCreateObject);
    EXPECT_EQ(e.description(), "ActiveX component can't create object");
  }
}

TEST_F(ClassRegistryTest, CreateObjectLoadsTheServerAndGivesTypedInterfaces) {
  ComPtr<ICounter> counter = CreateObjectAs<ICounter>("QelTest.Counter");
  EXPECT_EQ(counter->Add(2), 2);
  EXPECT_EQ(counter->Add(3), 5);
  // Not configured in a COM+ application: a plain object outside COM+.
  EXPECT_FALSE(counter->InTransaction());
  // By class identifier, and late bound.
  ComPtr<IDispatch> d = query<IDispatch>(CreateObject(kCounterClsid));
  std::vector<Variant> args{Variant("40")};
  EXPECT_EQ(CLng(d->Invoke("add", InvokeKind::Method, args)), 40);
  std::vector<Variant> none;
  try {
    d->Invoke("Fail", InvokeKind::Method, none);
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), vb::kTypeMismatch);
  }
  EXPECT_THROW(d->Invoke("NoSuchMember", InvokeKind::Method, none), ComError);
  EXPECT_THROW(CreateObject(Guid::literal("{00000000-1111-2222-3333-444444444444}")), ComError);
}

TEST_F(ClassRegistryTest, ConfiguredComponentsGetTheirTransaction) {
  catalog::configureComponent({kCounterClsid, "{0E0E0E0E-0000-0000-0000-000000000001}", "QelTest.Counter",
                               TransactionAttribute::Required});
  ComPtr<ICounter> root = CreateObjectAs<ICounter>("QelTest.Counter");
  EXPECT_TRUE(root->InTransaction());

  // Created through a context: the Required class joins, the NotSupported class runs without.
  std::shared_ptr<ObjectContext> ctx = query<IObjectContextHost>(root)->objectContext();
  ASSERT_TRUE(ctx);
  ContextCall call(ctx);
  ComPtr<ICounter> child = query<ICounter>(ctx->CreateInstance("QelTest.Counter"));
  EXPECT_TRUE(child->InTransaction());
  EXPECT_EQ(query<IObjectContextHost>(child)->objectContext()->transaction(), ctx->transaction());
  ComPtr<ICounter> plain = query<ICounter>(ctx->CreateInstance("QelTest.Plain"));
  EXPECT_FALSE(plain->InTransaction());
}

TEST_F(ClassRegistryTest, AnotherProcessCreatesTheObjectByProgId) {
  EXPECT_EQ(run({kClient, "QelTest.Counter", "Add", "5"}), "5\n");
  EXPECT_EQ(run({kClient, "QelTest.Counter", "Fail"}), "error 13 QelTestServer: Type mismatch\n");
  EXPECT_EQ(run({kClient, "QelTest.Missing", "Add", "1"}), "error 429 : ActiveX component can't create object\n");
}

}  // namespace
}  // namespace platform::com
