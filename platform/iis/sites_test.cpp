#include "platform/iis/sites.h"

#include <gtest/gtest.h>

#include "platform/iis/adsi.h"
#include "platform/machine/profile.h"
#include "platform/machine/test_support.h"

namespace platform::iis {
namespace {

namespace iis = platform::iis;
namespace pm = platform::machine;

std::string Prop(const std::string& path, const char* name) {
  try {
    return iis::valueText(iis::AdsObject::bind(path)->get(name));
  } catch (const std::exception&) {
    return "<none>";
  }
}

iis::SiteRequest Site(std::string number) {
  iis::SiteRequest r;
  r.description = "Shop";
  r.site_number = std::move(number);
  r.port = "8080";
  r.connection_timeout = 90;
  r.max_connections = 50;
  r.server_size = 2;
  return r;
}

TEST(IisSites, CreateSiteNumbersBindingsLoggingAndConnections) {
  pm::TestMachine machine;
  auto r = Site("x");
  r.ip = "10.0.0.1";
  r.logging = true;
  r.unlimited = true;
  r.enable_asp = true;
  ASSERT_TRUE(IISCreateSite(r));
  EXPECT_EQ(Prop("/LM/W3SVC/2", "ServerBindings"), "10.0.0.1:8080:");  // first free number, empty host header
  EXPECT_EQ(Prop("/LM/W3SVC/2", "SecureBindings"), "<none>");
  EXPECT_EQ(Prop("/LM/W3SVC/2", "MaxConnections"), "-1");
  EXPECT_EQ(Prop("/LM/W3SVC/2", "DontLog"), "False");
  EXPECT_EQ(Prop("/LM/W3SVC", "WebSvcExtRestrictionList").find("1,C:\\Windows\\system32\\inetsrv\\asp.dll"),
            std::string("0,*.dll$NEWLINE$0,*.exe$NEWLINE$").size());

  auto update = Site("2");
  update.description = "Shop 2";
  update.port = "";
  update.ssl_port = "443";
  update.host_header = "shop";
  update.logging = false;
  ASSERT_TRUE(IISCreateSite(update));
  EXPECT_EQ(Prop("/LM/W3SVC/2", "ServerComment"), "Shop 2");
  EXPECT_EQ(Prop("/LM/W3SVC/2", "ServerBindings"), "10.0.0.1:8080:");  // kept: no port given
  EXPECT_EQ(Prop("/LM/W3SVC/2", "SecureBindings"), ":443:shop");
  EXPECT_EQ(Prop("/LM/W3SVC/2", "LogType"), "0");
  EXPECT_EQ(Prop("/LM/W3SVC/2", "DontLog"), "False");  // logging off writes only LogType
  EXPECT_EQ(Prop("/LM/W3SVC/2", "MaxConnections"), "50");

  ASSERT_TRUE(IISCreateSite(Site("7")));
  EXPECT_EQ(Prop("/LM/W3SVC/7", "ServerComment"), "Shop");
  EXPECT_EQ(IISGetSiteList(), "Default Web Site$NEWLINE$Shop 2$NEWLINE$Shop");
  EXPECT_EQ(IISGetSiteIndex("Shop"), 7);
  EXPECT_EQ(IISGetSiteIndex("default web site"), 0);
  EXPECT_EQ(GetFreeIISSiteNumber(), 3);
}

TEST(IisSites, VirtualFolderIsolationPermissionsMimeMapAndDeletion) {
  pm::TestMachine machine;
  struct Case {
    int isolation;
    const char* app_isolated;
    const char* friendly;
  };
  const Case cases[] = {{1, "0", "Pool1"}, {2, "2", "Pool2"}, {3, "1", "Pool3"}, {0, "<none>", "<none>"}};
  for (const auto& c : cases) {
    iis::FolderRequest r;
    r.folder_path = "app" + std::to_string(c.isolation);
    r.site = 1;
    r.physical_path = "C:\\web";
    r.isolation = c.isolation;
    r.app_pool = "Pool" + std::to_string(c.isolation);
    r.execute_permissions = c.isolation % 3;
    r.mime_map = c.isolation == 1 ? ".pdf=application/pdf,.log" : "";
    ASSERT_TRUE(IISCreateVirtualFolder(r));
    const std::string path = "/LM/W3SVC/1/Root/" + r.folder_path;
    EXPECT_EQ(Prop(path, "AppIsolated"), c.app_isolated) << c.isolation;
    EXPECT_EQ(Prop(path, "AppFriendlyName"), c.friendly) << c.isolation;
    EXPECT_EQ(Prop(path, "AppPoolId"), r.app_pool);
    EXPECT_NO_THROW(iis::AdsObject::bind("/LM/W3SVC/AppPools/" + r.app_pool)) << r.app_pool;
    EXPECT_EQ(Prop(path, "AccessScript"), r.execute_permissions > 0 ? "True" : "False");
    EXPECT_EQ(Prop(path, "AccessExecute"), r.execute_permissions > 1 ? "True" : "False");
  }
  const std::string mime = Prop("/LM/W3SVC/1/Root/app1", "MimeMap");
  EXPECT_NE(mime.find("$NEWLINE$.pdf,application/pdf$NEWLINE$.log,"), std::string::npos) << mime;

  EXPECT_TRUE(IISDeleteVirtualFolder(1, "app2"));
  EXPECT_EQ(Prop("/LM/W3SVC/1/Root/app2", "Path"), "<none>");
  EXPECT_TRUE(IISDeleteVirtualFolder(1, ""));  // the site's root folder
  EXPECT_EQ(Prop("/LM/W3SVC/1/Root", "Path"), "<none>");
  iis::FolderRequest missing_site;
  missing_site.folder_path = "x";
  missing_site.site = 9;
  EXPECT_FALSE(IISCreateVirtualFolder(missing_site));
}

TEST(IisSites, ControlPropertiesAndTheAnonymousUser) {
  pm::TestMachine machine;
  EXPECT_TRUE(IISControlSite(1, 1));
  EXPECT_EQ(IISGetSiteState(1), 4);
  EXPECT_TRUE(IISControlSite(1, 2));  // a stopped site is started, then paused
  EXPECT_EQ(IISGetSiteState(1), 6);
  EXPECT_TRUE(IISControlSite(1, 7));  // only started
  EXPECT_EQ(IISGetSiteState(1), 2);
  EXPECT_FALSE(IISControlSite(5, 0));
  EXPECT_EQ(IISGetSiteState(5), -1);

  std::string value;
  EXPECT_TRUE(IISGetProperty(1, false, "", "Path", value, false));
  EXPECT_EQ(value, "C:\\inetpub\\wwwroot");
  EXPECT_FALSE(IISGetProperty(1, true, "", "Nonsense", value, false));
  EXPECT_EQ(value, "!ERROR!");
  EXPECT_FALSE(IISSetProperty(1, true, "", "ConnectionTimeout", "soon", false));  // changes nothing
  EXPECT_TRUE(IISGetProperty(1, true, "", "ConnectionTimeout", value, false));
  EXPECT_EQ(value, "120");

  const auto sites = iis::AdsObject::bind("/LM/W3SVC")->children().size();
  EXPECT_EQ(IISGetAnonymousUser(), "IUSR_QUILLON-PC");
  EXPECT_EQ(iis::AdsObject::bind("/LM/W3SVC")->children().size(), sites);  // no temporary site
  SetIISHostName("otherhost");
  EXPECT_EQ(IISGetAnonymousUser(), "");
  SetIISHostName("localhost");
  EXPECT_TRUE(IISDeleteSite(1));
  EXPECT_FALSE(IISDeleteSite(1));

  pm::Profile bare;
  bare.iisVersion = "";
  pm::TestMachine without(bare);
  EXPECT_EQ(GetFreeIISSiteNumber(), -1);
  EXPECT_FALSE(IISCreateSite(Site("x")));
}

}  // namespace
}  // namespace platform::iis
