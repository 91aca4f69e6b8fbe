#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_context.h"
#include "engine/iis_service.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"

namespace engine {
namespace {


// Records what the statements hand over.
class RecordingIis : public NoIisService {
 public:
  std::vector<std::string> calls;
  IisFolderRequest folder;
  IisSiteRequest site;
  void SetHostName(std::string_view host) override { calls.push_back("host " + std::string(host)); }
  bool GetProperty(int site_number, bool site_level, std::string_view folder_path, std::string_view property,
                   std::string& value, bool extended) override {
    calls.push_back("get " + std::to_string(site_number) + " " + (site_level ? "site" : "folder") + " " +
                    std::string(folder_path) + " " + std::string(property) + (extended ? " extended" : ""));
    if (property == "Missing") return value = "!ERROR!", false;
    value = "v";
    return true;
  }
  bool CreateSite(const IisSiteRequest& r) override {
    site = r;
    calls.push_back("create site");
    return true;
  }
  bool CreateVirtualFolder(const IisFolderRequest& r) override {
    folder = r;
    calls.push_back("create folder");
    return true;
  }
  bool ControlSite(int site_number, int action) override {
    calls.push_back("control " + std::to_string(site_number) + " " + std::to_string(action));
    return true;
  }
  int GetSiteIndex(std::string_view) override { return 0; }
  std::string GetAnonymousUser() override { return "IUSR_X"; }
};

class IisStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetScriptVariable("IISHOST", "web1", "Test");
    RegisterIisStatements(registry_);
    auto iis = std::make_unique<RecordingIis>();
    iis_ = iis.get();
    context.SetIis(std::move(iis));
  }

  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(context, registry_, command, std::move(parameters));
  }

  platform::machine::TestMachine machine;
  EngineContext context;
  StatementRegistry registry_;
  RecordingIis* iis_ = nullptr;
};

TEST_F(IisStatements, PropertyQueriesSplitTheSiteAndStoreTheAnswer) {
  SetScriptVariable("APP", "Tessaly", "Test");
  Exec("Get IIS Property", {"FALSE", "", "1", "$APP$", "Path", "$ANSWER$"});
  Exec("Get IIS Property", {"TRUE", "", "2|TRUE", "", "Path", "second"});
  Exec("Get IIS Property", {"TRUE", "", "3", "", "Missing", "THIRD"});
  Exec("Get IIS Property", {"TRUE", "", "x", "", "Path", "FOURTH"});
  EXPECT_EQ(iis_->calls, (std::vector<std::string>{"host web1", "get 1 folder Tessaly Path", "host web1",
                                                   "get 2 site  Path extended", "host web1", "get 3 site  Missing",
                                                   "host web1"}));
  EXPECT_EQ(GetScriptVariable("ANSWER"), "v");
  EXPECT_EQ(GetScriptVariable("SECOND"), "v");
  EXPECT_EQ(GetScriptVariable("THIRD"), "!ERROR!");
  EXPECT_EQ(GetScriptVariable("FOURTH"), "!ERROR!");  // a site that is no number
  Exec("Get IIS Site Index", {"Nowhere", "INDEX"});
  EXPECT_EQ(GetScriptVariable("INDEX"), "0");
}

TEST_F(IisStatements, CreationParametersAndSwallowedFaults) {
  Exec("Create IIS Site", {"Shop", "x", "", "", "80", "", "120", "TRUE", "-1", "false", "TRUE", "FALSE", "TRUE",
                           "10", "2"});
  EXPECT_EQ(iis_->site.site_number, "x");
  EXPECT_TRUE(iis_->site.logging);
  EXPECT_FALSE(iis_->site.enable_asp);
  EXPECT_TRUE(iis_->site.flag13);
  EXPECT_EQ(iis_->site.max_connections, 10);
  iis_->calls.clear();
  Exec("Create IIS Site", {"Shop", "x", "", "", "80", "", "soon", "TRUE", "TRUE", "TRUE", "TRUE", "FALSE", "FALSE",
                           "10", "2"});
  EXPECT_EQ(iis_->calls, (std::vector<std::string>{"host web1"}));  // a number that is none: nothing created

  Exec("Create Virtual Folder", {"app", "C:\\\\web", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE",
                                 "3|Pool", "2|0", "TRUE", "a.asp,b.htm", "", "TRUE", "FALSE", "FALSE", ".x=y", "1"});
  EXPECT_EQ(iis_->folder.physical_path, "C:\\web");
  EXPECT_EQ(iis_->folder.isolation, 3);
  EXPECT_EQ(iis_->folder.app_pool, "Pool");
  EXPECT_EQ(iis_->folder.execute_permissions, 2);
  EXPECT_EQ(iis_->folder.site, 1);

  iis_->calls.clear();
  Exec("Control IIS Site", {"x", "0"});
  Exec("Control IIS Site", {"1", "2"});
  EXPECT_EQ(iis_->calls, (std::vector<std::string>{"host web1", "host web1", "control 1 2"}));
  iis_->calls.clear();
  Exec("IIS Anonymous User", {""});
  EXPECT_TRUE(iis_->calls.empty());
  Exec("IIS Anonymous User", {"anon"});
  EXPECT_EQ(GetScriptVariable("ANON"), "IUSR_X");
}

}  // namespace
}  // namespace engine
