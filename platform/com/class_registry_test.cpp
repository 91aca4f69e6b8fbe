#include "platform/com/class_registry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/catalog.h"
#include "platform/com/catalog_admin.h"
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

namespace platform::com {
namespace {

TEST_F(ClassRegistryTest, AdminCatalogConfiguresApplicationsComponentsAndRoles) {
  ComPtr<ICOMAdminCatalog> cat = CreateObjectAs<ICOMAdminCatalog>("COMAdmin.COMAdminCatalog");
  ComPtr<ICatalogCollection> apps = cat->GetCollection("Applications");
  apps->Populate();
  EXPECT_EQ(apps->Count(), 0);
  ComPtr<ICatalogObject> app = apps->Add();
  app->SetValue("Name", Variant("Tessaly"));
  app->SetValue("Activation", Variant(int16_t{0}));
  app->SetValue("RunForever", Variant(true));
  EXPECT_EQ(apps->SaveChanges(), 1);
  const std::string key = CStr(app->Key());

  // A fresh catalog sees what was saved, with its types.
  apps = adminCatalog()->GetCollection("Applications");
  apps->Populate();
  ASSERT_EQ(apps->Count(), 1);
  EXPECT_EQ(CStr(apps->Item(0)->Name()), "Tessaly");
  EXPECT_EQ(CStr(apps->Item(0)->Key()), key);
  EXPECT_EQ(apps->Item(0)->Value("RunForever"), Variant(true));
  EXPECT_EQ(CLng(apps->Item(0)->Value("Activation")), 0);

  // Import takes effect at once; the component starts with the class's declared attribute.
  EXPECT_FALSE(query<ICounter>(CreateObject("QelTest.Counter"))->InTransaction());
  cat->ImportComponent("Tessaly", "QelTest.Counter");
  ComPtr<ICatalogCollection> components = apps->GetCollection("Components", Variant(key));
  components->Populate();
  ASSERT_EQ(components->Count(), 1);
  EXPECT_EQ(CStr(components->Item(0)->Name()), "QelTest.Counter");
  EXPECT_EQ(CLng(components->Item(0)->Value("Transaction")), 3);
  EXPECT_TRUE(query<ICounter>(CreateObject("QelTest.Counter"))->InTransaction());
  components->Item(0)->SetValue("Transaction", Variant(int16_t{0}));
  components->Item(0)->SetValue("IISIntrinsics", Variant(true));
  components->SaveChanges();
  EXPECT_FALSE(query<ICounter>(CreateObject("QelTest.Counter"))->InTransaction());

  // Roles and their members, late bound as a script would do it.
  ComPtr<IDispatch> roles = query<IDispatch>(apps->GetCollection("Roles", Variant(key)));
  std::vector<Variant> none;
  roles->Invoke("Populate", InvokeKind::Method, none);
  ComPtr<IDispatch> role = query<IDispatch>(roles->Invoke("Add", InvokeKind::Method, none).object());
  std::vector<Variant> nameArgs{Variant("Name"), Variant("Admin")};
  role->Invoke("Value", InvokeKind::PropertyPut, nameArgs);
  roles->Invoke("SaveChanges", InvokeKind::Method, none);
  ComPtr<ICatalogCollection> users = query<ICatalogCollection>(roles)->GetCollection("UsersInRole", Variant("Admin"));
  users->Populate();
  users->Add()->SetValue("User", Variant("DOMAIN\\Clerks"));
  users->SaveChanges();
  users->Populate();
  ASSERT_EQ(users->Count(), 1);
  EXPECT_EQ(CStr(users->Item(0)->Name()), "DOMAIN\\Clerks");

  // Removing the component puts the class back outside COM+.
  components->Populate();
  components->Remove(0);
  components->SaveChanges();
  EXPECT_FALSE(catalog::configuredComponent(kCounterClsid));

  for (auto bad : {std::function<void()>([&] { cat->ImportComponent("Tessaly", "QelTest.Missing"); }),
                   std::function<void()>([&] { cat->ImportComponent("NoSuchApp", "QelTest.Counter"); }),
                   std::function<void()>([&] { apps->GetCollection("UsersInRole", Variant(key)); })}) {
    try {
      bad();
      FAIL();
    } catch (const ComError& e) {
      EXPECT_EQ(e.number(), kCatalogObjectErrors);
    }
  }
}

}  // namespace
}  // namespace platform::com
