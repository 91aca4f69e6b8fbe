#include "platform/iis/adsi.h"

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/error.h"
#include "platform/machine/profile.h"
#include "platform/machine/test_support.h"

namespace platform::iis {
namespace {

namespace com = platform::com;
namespace pm = platform::machine;

int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const com::ComError& e) {
    return e.number();
  }
  return 0;
}

TEST(Adsi, DefaultSiteAndInheritanceDownTheTree) {
  pm::TestMachine machine;
  auto root = AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT");
  EXPECT_EQ(root->className(), "IIsWebVirtualDir");
  EXPECT_EQ(valueText(root->get("Path")), "C:\\inetpub\\wwwroot");
  EXPECT_EQ(valueText(root->get("AnonymousUserName")), "IUSR_QUILLON-PC");  // from /LM/W3SVC
  auto site = AdsObject::bind("IIS://localhost/w3svc/1");
  EXPECT_EQ(valueText(site->get("ServerComment")), "Default Web Site");
  EXPECT_EQ(site->status(), 2);

  auto app = root->create("IIsWebVirtualDir", "app");
  app->put("Path", com::Variant("C:\\web\\app"));
  app->setInfo();
  EXPECT_EQ(ErrorOf([&] { AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/app")->get("ServerComment"); }),
            kPropertyNotFound);  // not inherited
  site->put("AuthFlags", com::Variant(int32_t{5}));
  site->setInfo();
  auto reread = AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/app");
  EXPECT_TRUE(reread->get("AuthNTLM").number);
  EXPECT_TRUE(reread->get("AuthAnonymous").number);
  EXPECT_FALSE(reread->get("AuthBasic").number);
  reread->put("AuthBasic", com::Variant(true));  // the flag sets its bit on the folder's own AuthFlags
  reread->setInfo();
  EXPECT_EQ(AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/app")->get("AuthFlags").number, 7);
  EXPECT_EQ(site->get("AuthFlags").number, 5);
}

TEST(Adsi, PutStaysInTheCacheUntilSetInfoAndAWrongTypeChangesNothing) {
  pm::TestMachine machine;
  auto site = AdsObject::bind("IIS://LocalHost/W3SVC/1");
  site->put("ConnectionTimeout", com::Variant(int32_t{300}));
  site->put("ServerComment", com::Variant("Renamed"));
  EXPECT_EQ(valueText(AdsObject::bind("IIS://LocalHost/W3SVC/1")->get("ServerComment")), "Default Web Site");
  EXPECT_EQ(ErrorOf([&] { site->put("ConnectionTimeout", com::Variant("soon")); }), kCantConvert);
  EXPECT_EQ(ErrorOf([&] { site->put("ServerComment", com::Variant(com::Variant::Array{})); }), kCantConvert);
  EXPECT_EQ(site->get("ConnectionTimeout").number, 300);  // the pending value survives the refused Put
  site->setInfo();
  auto again = AdsObject::bind("IIS://LocalHost/W3SVC/1");
  EXPECT_EQ(valueText(again->get("ServerComment")), "Renamed");
  EXPECT_EQ(again->get("ConnectionTimeout").number, 300);

  // A SetInfo that cannot land writes nothing: the new folder's parent went away meanwhile.
  auto root = AdsObject::bind("IIS://LocalHost/W3SVC/1/Root");
  auto child = root->create("IIsWebVirtualDir", "a");
  child->setInfo();
  auto grandchild = AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/a")->create("IIsWebVirtualDir", "b");
  grandchild->put("Path", com::Variant("C:\\b"));
  root->remove("IIsWebVirtualDir", "a");
  EXPECT_EQ(ErrorOf([&] { grandchild->setInfo(); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/a/b"); }), kPathNotFound);
}

TEST(Adsi, PathsNamesClassesAndMachinesWithoutIis) {
  pm::TestMachine machine;
  struct Case {
    const char* path;
    int32_t error;
  };
  const Case cases[] = {
      {"IIS://LocalHost/W3SVC/9", kPathNotFound},
      {"IIS://LocalHost/W3SVC/1/Root/../..", kBadPathName},
      {"IIS://LocalHost/W3SVC//1", kBadPathName},
      {"IIS://LocalHost/W3SVC/1/Ro\x01ot", kBadPathName},
      {"IIS://LocalHost/", kBadPathName},
      {"IIS://elsewhere/W3SVC", static_cast<int32_t>(0x80070035)},
      {"IIS://QUILLON-PC/W3SVC/1", 0},
      {"/LM/W3SVC/AppPools/DefaultAppPool", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { AdsObject::bind(c.path); }), c.error) << c.path;

  auto service = AdsObject::bind("IIS://LocalHost/W3SVC");
  EXPECT_EQ(ErrorOf([&] { service->create("IIsWebServer", "1"); }), kAlreadyExists);
  EXPECT_EQ(ErrorOf([&] { service->create("IIsWebVirtualDir", "x"); }), kSchemaViolation);
  EXPECT_EQ(ErrorOf([&] { service->create("IIsWebServer", "a\\b"); }), kBadPathName);
  EXPECT_EQ(ErrorOf([&] { service->remove("IIsWebServer", "7"); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { service->get("NoSuchProperty"); }), kPropertyNotSupported);
  std::vector<std::string> names;
  for (const auto& child : service->children()) names.push_back(child->name());
  EXPECT_EQ(names, (std::vector<std::string>{"AppPools", "1"}));

  pm::Profile bare;
  bare.iisVersion = "";
  pm::TestMachine without(bare);
  EXPECT_EQ(ErrorOf([&] { AdsObject::bind("IIS://LocalHost/W3SVC"); }), kNotInstalled);
}

TEST(Adsi, SiteStatesApplicationsAndExtensions) {
  pm::TestMachine machine;
  auto site = AdsObject::bind("IIS://LocalHost/W3SVC/1");
  EXPECT_EQ(ErrorOf([&] { site->resume(); }), kServiceNotActive);
  site->pause();
  EXPECT_EQ(site->status(), 6);
  site->stop();
  EXPECT_EQ(AdsObject::bind("IIS://LocalHost/W3SVC/1")->status(), 4);
  EXPECT_EQ(ErrorOf([&] { site->pause(); }), kServiceNotActive);

  auto folder = AdsObject::bind("IIS://LocalHost/W3SVC/1/Root")->create("IIsWebVirtualDir", "app");
  folder->appCreate2(2);  // an unsaved folder is saved first
  auto app = AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/app");
  EXPECT_EQ(valueText(app->get("AppRoot")), "/LM/W3SVC/1/Root/app");
  EXPECT_EQ(app->get("AppIsolated").number, 2);
  app->appDelete();
  EXPECT_EQ(ErrorOf([&] { AdsObject::bind("IIS://LocalHost/W3SVC/1/Root/app")->get("AppIsolated"); }), kPropertyNotFound);

  auto service = AdsObject::bind("IIS://LocalHost/W3SVC");
  service->enableWebServiceExtension("ASP");
  service->enableExtensionFile("*.exe");
  service->enableExtensionFile("C:\\tools\\x.dll");
  const auto list = AdsObject::bind("IIS://LocalHost/W3SVC")->get("WebSvcExtRestrictionList").items;
  EXPECT_EQ(list[1], "1,*.exe");
  EXPECT_EQ(list[2].substr(0, 2), "1,");
  EXPECT_EQ(list.back(), "1,C:\\tools\\x.dll");
}

TEST(Adsi, LateBoundAsScriptsAndTheConfiguratorUseIt) {
  pm::TestMachine machine;
  registerAdsiClasses();
  auto root = bindObject("IIS://LocalHost/W3SVC/1/ROOT");
  std::vector<com::Variant> args = {com::Variant("IIsWebVirtualDir"), com::Variant("Tessaly")};
  auto dir = com::query<com::IDispatch>(root->Invoke("Create", com::InvokeKind::Method, args).object());
  std::vector<com::Variant> put = {com::Variant("C:\\Tessaly\\Web")};
  dir->Invoke("Path", com::InvokeKind::PropertyPut, put);
  std::vector<com::Variant> flag = {com::Variant("AccessRead"), com::Variant(true)};
  dir->Invoke("Put", com::InvokeKind::Method, flag);
  auto map = com::query<com::IDispatch>(com::CreateObject("MimeMap"));
  std::vector<com::Variant> ext = {com::Variant(".pdf")}, type = {com::Variant("application/pdf")};
  map->Invoke("Extension", com::InvokeKind::PropertyPut, ext);
  map->Invoke("MimeType", com::InvokeKind::PropertyPut, type);
  com::Variant::Array maps;
  maps.emplace_back(map);
  std::vector<com::Variant> mime;
  mime.emplace_back(std::move(maps));
  dir->Invoke("MimeMap", com::InvokeKind::PropertyPut, mime);
  std::vector<com::Variant> none;
  dir->Invoke("SetInfo", com::InvokeKind::Method, none);

  auto bound = bindObject("IIS://LocalHost/W3SVC/1/ROOT/Tessaly");
  EXPECT_EQ(com::CStr(bound->Invoke("Path", com::InvokeKind::PropertyGet, none)), "C:\\Tessaly\\Web");
  EXPECT_EQ(com::CStr(bound->Invoke("Class", com::InvokeKind::PropertyGet, none)), "IIsWebVirtualDir");
  EXPECT_TRUE(com::CBool(bound->Invoke("AccessRead", com::InvokeKind::PropertyGet, none)));
  EXPECT_EQ(valueText(AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/Tessaly")->get("MimeMap")), ".pdf,application/pdf");
  try {
    bindObject("IIS://LocalHost/W3SVC/1/ROOT/Missing");
    FAIL();
  } catch (const com::ComError& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80070003u);
  }
}

}  // namespace
}  // namespace platform::iis
