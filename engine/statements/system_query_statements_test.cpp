#include "engine/statements/system_query_statements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/accounts.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace pm = platform::machine;

void SetValue(pm::HKEY root, const char* key, const char* name, pm::RegType type, const std::string& data,
              uint32_t view = 0) {
  pm::HKEY handle = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(root, key, 0, pm::kKeyAllAccess | view, &handle), 0);
  ASSERT_EQ(pm::RegSetValueEx(handle, name, type, reinterpret_cast<const uint8_t*>(data.data()),
                              static_cast<uint32_t>(data.size())),
            0);
  pm::RegCloseKey(handle);
}

// The registry values that a machine laid out for the profile would hold and the queries read, written as
// initialisation writes them (whoever the profile's user is).
void WriteProfileRegistry(const pm::Profile& p) {
  pm::store::SystemAccessScope system;
  pm::RegDeleteTree(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp");
  if (!p.iisVersion.empty()) {
    const auto dot = p.iisVersion.find('.');
    const uint32_t major = std::stoul(p.iisVersion.substr(0, dot)), minor = std::stoul(p.iisVersion.substr(dot + 1));
    SetValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "MajorVersion", pm::RegType::Dword,
             std::string(reinterpret_cast<const char*>(&major), 4));
    SetValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "MinorVersion", pm::RegType::Dword,
             std::string(reinterpret_cast<const char*>(&minor), 4));
  }
  SetValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", pm::RegType::Sz,
           p.ieVersion + '\0');
  const char* current = p.os.platformId == 2 ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                             : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  SetValue(pm::HKEY_LOCAL_MACHINE, current, "RegisteredOwner", pm::RegType::Sz, p.registeredOwner + '\0');
  SetValue(pm::HKEY_LOCAL_MACHINE, current, "RegisteredOrganization", pm::RegType::Sz,
           p.registeredOrganization + '\0');
}

class SystemQueryStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterSystemQueryStatements(registry_);
  }

  std::string Exec(std::string command, std::vector<std::string> parameters) {
    parameters.insert(parameters.begin(), "ANSWER");
    testing::RunStatement(context, registry_, command, std::move(parameters));
    return GetScriptVariable("ANSWER");
  }

  pm::TestMachine machine;
  EngineContext context;
  StatementRegistry registry_;
};

TEST_F(SystemQueryStatements, RegistryTokensOfCheckAndReadRegistry) {
  const char* key = "SOFTWARE\\Acme";
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Text", pm::RegType::Sz, std::string("hello\0", 6));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Token", pm::RegType::Sz, std::string("NO$KEY\0", 7));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Expand", pm::RegType::ExpandSz, std::string("%windir%\\x\0", 11));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Bin", pm::RegType::Binary, std::string("\x01\xAB", 2));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "EmptyBin", pm::RegType::Binary, "");
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Multi", pm::RegType::MultiSz, std::string("a\0b\0\0", 5));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "MultiStop", pm::RegType::MultiSz, std::string("a\0\0c\0\0", 6));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Quad", pm::RegType::Qword, std::string(8, '\x01'));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Minus", pm::RegType::Dword, std::string("\xFF\xFF\xFF\xFF", 4));
  SetValue(pm::HKEY_LOCAL_MACHINE, key, "Short", pm::RegType::Dword, std::string("\x01\x02", 2));
  SetValue(pm::HKEY_CURRENT_USER, "Software\\Acme", "User", pm::RegType::Sz, std::string("me\0", 3));

  struct Case {
    const char* root;
    const char* key;
    const char* value;
    const char* check;
    const char* read;
  };
  const Case cases[] = {
      {"2", key, "Text", "hello", "hello"},
      {"2", key, "Missing", "NO$VALUE", ""},
      {"2", "SOFTWARE\\Nowhere", "Text", "NO$KEY", ""},
      {"2", key, "Token", "NO$KEY", ""},
      {"2", key, "Expand", "%windir%\\x", "%windir%\\x"},
      {"2", key, "Bin", "01AB", "01AB"},
      {"2", key, "EmptyBin", "", ""},
      {"2", key, "Multi", "a$NEWLINE$b", "a$NEWLINE$b"},
      {"2", key, "MultiStop", "a", "a"},
      {"2", key, "Quad", "UNKNOWN$TYPE", ""},
      {"2", key, "Minus", "-1", "-1"},
      {"2", key, "Short", "READ$ERROR", ""},
      {"1", "Software\\Acme", "User", "me", "me"},
      {"7", key, "Text", "NO$KEY", ""},
      {"x", key, "Text", "READ$ERROR", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exec("Check Registry", {c.root, c.key, c.value}), c.check) << c.value;
    EXPECT_EQ(Exec("Read Registry", {c.root, c.key, c.value}), c.read) << c.value;
  }
}

TEST_F(SystemQueryStatements, RegistryFollowsThePlatformMode) {
  SetValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", "Where", pm::RegType::Sz, "64", pm::kKeyWow64_64Key);
  SetValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", "Where", pm::RegType::Sz, "32", pm::kKeyWow64_32Key);
  SetScriptVariable("KEYPART", "Acme", "Test");
  EXPECT_EQ(Exec("Read Registry", {"2", "SOFTWARE\\\\$KEYPART$", "Where"}), "32");
  context.PlatformText = "x64";
  EXPECT_EQ(Exec("Read Registry", {"2", "SOFTWARE\\\\$KEYPART$", "Where"}), "64");
}

TEST_F(SystemQueryStatements, OsLevelNamesTheReleaseOrTheServicePack) {
  struct Case {
    uint32_t major, minor, platform;
    pm::ProductType type;
    const char* csd;
    const char* name;
    const char* sp;
  };
  const Case cases[] = {
      {6, 1, 2, pm::ProductType::Workstation, "Service Pack 1", "SEVEN", "1"},
      {6, 1, 2, pm::ProductType::Server, "Service Pack 1", "2008R2", "1"},
      {6, 3, 2, pm::ProductType::Workstation, "", "UNKNOWN", "0"},
      {10, 0, 2, pm::ProductType::Workstation, "", "UNKNOWN", "0"},
      {5, 1, 2, pm::ProductType::Workstation, "Service Pack 3", "XP", "3"},
      {6, 0, 2, pm::ProductType::Server, "Service Pack 2", "2008", "2"},
      {6, 0, 2, pm::ProductType::Server, "", "VISTA", "0"},
      {6, 2, 2, pm::ProductType::Server, "", "SERVER8", "0"},
      {4, 90, 1, pm::ProductType::Workstation, "", "ME", "0"},
  };
  for (const auto& c : cases) {
    pm::Profile profile;
    profile.os.major = c.major;
    profile.os.minor = c.minor;
    profile.os.platformId = c.platform;
    profile.os.productType = c.type;
    profile.os.csdVersion = c.csd;
    pm::setCurrentProfile(profile);
    EXPECT_EQ(Exec("Get OS or SP Level", {"true"}), c.name) << c.major << "." << c.minor;
    EXPECT_EQ(Exec("Get OS or SP Level", {"FALSE"}), c.sp) << c.major << "." << c.minor;
  }
}

TEST_F(SystemQueryStatements, SystemSettingsAgainstTheProfile) {
  struct Case {
    std::function<void(pm::Profile&)> change;
    int code;
    const char* answer;
  };
  const auto none = [](pm::Profile&) {};
  const Case cases[] = {
      {[](pm::Profile& p) { p.memoryMb = 31; }, 1, "TRUE"},
      {[](pm::Profile& p) { p.memoryMb = 31; }, 2, "FALSE"},
      {[](pm::Profile& p) { p.memoryMb = 2046; }, 7, "TRUE"},
      {[](pm::Profile& p) { p.memoryMb = 31; }, 84, "31"},
      {[](pm::Profile& p) { p.screenWidth = 600, p.screenHeight = 800; }, 8, "TRUE"},
      {[](pm::Profile& p) { p.screenWidth = 600, p.screenHeight = 800; }, 9, "FALSE"},
      {[](pm::Profile& p) { p.screenWidth = 1920, p.screenHeight = 1440; }, 12, "TRUE"},
      {[](pm::Profile& p) { p.screenWidth = 1920, p.screenHeight = 1440; }, 82, "1920"},
      {[](pm::Profile& p) { p.colorDepth = 16; }, 14, "TRUE"},
      {[](pm::Profile& p) { p.colorDepth = 16; }, 15, "FALSE"},
      {[](pm::Profile& p) { p.ieVersion = "9.10.8102.0"; }, 86, "TRUE"},
      {[](pm::Profile& p) { p.ieVersion = "9.0.8112.16421"; }, 86, "FALSE"},
      {[](pm::Profile& p) { p.ieVersion = "9.0.8112.16421"; }, 85, "TRUE"},
      {[](pm::Profile& p) { p.ieVersion = "8.0.6001.18702"; }, 78, "TRUE"},
      {[](pm::Profile& p) { p.ieVersion = "7.0.5730"; }, 72, "FALSE"},
      {[](pm::Profile& p) { p.iisVersion = "6.0"; }, 53, "TRUE"},
      {[](pm::Profile& p) { p.iisVersion = "6.0"; }, 73, "FALSE"},
      {[](pm::Profile& p) { p.iisVersion = "7.5"; }, 73, "TRUE"},
      {[](pm::Profile& p) { p.iisVersion = "7.5"; }, 80, "TRUE"},
      {[](pm::Profile& p) { p.iisVersion = "7.5"; }, 89, "FALSE"},
      {[](pm::Profile& p) { p.iisVersion = ""; }, 58, "FALSE"},
      {[](pm::Profile& p) { p.hypervisor = "vmware"; }, 70, "TRUE"},
      {[](pm::Profile& p) { p.hypervisor = "vmware"; }, 74, "FALSE"},
      {[](pm::Profile& p) { p.hypervisor = "virtualpc"; }, 71, "TRUE"},
      {none, 74, "TRUE"},
      {none, 70, "FALSE"},
      {[](pm::Profile& p) { p.tabletPc = true; }, 66, "TRUE"},
      {[](pm::Profile& p) { p.mediaCenter = true; }, 67, "TRUE"},
      {none, 66, "FALSE"},
      {none, 0, "TRUE"},
      {[](pm::Profile& p) { p.administrator = false; }, 0, "FALSE"},
      {[](pm::Profile& p) { p.administrator = false; }, 63, "USER"},
      {none, 63, "ADMIN"},
      {[](pm::Profile& p) { p.os.platformId = 1, p.os.major = 4, p.os.minor = 10; }, 17, "TRUE"},
      {[](pm::Profile& p) { p.os.platformId = 1, p.os.major = 4, p.os.minor = 10; }, 0, "TRUE"},
      {none, 18, "TRUE"},
      {none, 26, "TRUE"},
      {none, 69, "TRUE"},
      {none, 79, "TRUE"},
      {none, 87, "FALSE"},
      {none, 27, "TRUE"},
      {none, 28, "FALSE"},
      {[](pm::Profile& p) { p.os.productType = pm::ProductType::Server; }, 81, "TRUE"},
      {[](pm::Profile& p) { p.os.productType = pm::ProductType::Server; }, 76, "TRUE"},
      {none, 76, "FALSE"},
      {none, 68, "FALSE"},
      {none, 33, "1033"},
      {none, 34, "English (United States)"},
      {[](pm::Profile& p) { p.registeredOwner = "Pat"; }, 35, "Pat"},
      {[](pm::Profile& p) { p.registeredOrganization = "Acme"; }, 36, "Acme"},
      {none, 60, "Administrator"},
      {none, 61, "QUILLON-PC"},
      {none, 62, "QUILLON-PC"},
      {none, 64, "96"},
      {none, 65, "TRUE"},
      {none, 75, "AMD64"},
      {none, 77, "TRUE"},
      {none, 37, "TRUE"},  // shdocvw.dll 6.1.7601.0 (the system's version from IE 7 on)
      {none, 52, "TRUE"},
      {none, 59, ""},       // no web-server service in this context
      {none, 90, ""},
      {none, -1, ""},
  };
  for (const auto& c : cases) {
    pm::Profile profile;
    c.change(profile);
    pm::setCurrentProfile(profile);
    pm::accounts::syncProfileUser();  // the groups follow the profile, as initialisation keeps them
    WriteProfileRegistry(profile);
    EXPECT_EQ(Exec("Get System Settings", {std::to_string(c.code)}), c.answer) << "code " << c.code;
  }
  EXPECT_EQ(Exec("Get System Settings", {"seven"}), "");
}

// The group questions read the user's groups in the accounts store, the elevation question the token's: a user
// outside Administrators is never elevated, whatever the profile's elevation says; a filtered administrator is
// still a member of Administrators.
TEST_F(SystemQueryStatements, GroupAndElevationAnswersFollowTheAccountsAndTheToken) {
  pm::Profile plain;
  plain.administrator = false;
  ASSERT_EQ(pm::accounts::NetLocalGroupAddMembers("", "Power Users", {plain.userSid}), 0u);  // while an admin
  pm::setCurrentProfile(plain);
  pm::accounts::syncProfileUser();
  EXPECT_EQ(Exec("Get System Settings", {"77"}), "FALSE");
  EXPECT_EQ(Exec("Get System Settings", {"63"}), "POWER");
  EXPECT_EQ(Exec("Get System Settings", {"0"}), "FALSE");
  // The machine's Guest account: in Guests only.
  pm::Profile guest = plain;
  guest.userName = "Guest";
  guest.userSid = pm::accounts::machineSid() + "-501";
  pm::setCurrentProfile(guest);
  EXPECT_EQ(Exec("Get System Settings", {"63"}), "GUEST");
  guest.userSid = pm::accounts::machineSid() + "-4711";  // no account of the store
  pm::setCurrentProfile(guest);
  EXPECT_EQ(Exec("Get System Settings", {"63"}), "ERROR");

  pm::Profile filtered;
  filtered.elevated = false;
  pm::setCurrentProfile(filtered);
  pm::accounts::syncProfileUser();
  EXPECT_EQ(Exec("Get System Settings", {"0"}), "TRUE");
  EXPECT_EQ(Exec("Get System Settings", {"63"}), "ADMIN");
  EXPECT_EQ(Exec("Get System Settings", {"77"}), "FALSE");
}

// Codes 37 to 52 read the file version of the system folder's shdocvw.dll: IE's own version up to IE 6.
TEST_F(SystemQueryStatements, BrowserFileVersionCodes) {
  struct Case {
    const char* ie;
    int code;
    const char* answer;
  };
  const Case cases[] = {{"6.0.2800.1106", 37, "TRUE"}, {"6.0.2600.0", 37, "FALSE"}, {"6.0.2600.0", 38, "TRUE"},
                        {"5.5.4522.1800", 39, "FALSE"}, {"5.5.4522.1800", 40, "TRUE"}, {"4.70.1155.0", 51, "FALSE"},
                        {"4.70.1155.0", 52, "TRUE"}};
  for (const auto& c : cases) {
    pm::Profile profile;
    profile.os.major = 5;
    profile.os.minor = 0;
    profile.ieVersion = c.ie;
    pm::TestMachine fresh(profile);
    EXPECT_EQ(Exec("Get System Settings", {std::to_string(c.code)}), c.answer) << c.ie << " code " << c.code;
  }
  pm::Profile none;
  none.ieVersion = "6.0.2800.1106";
  pm::TestMachine fresh(none);
  std::remove(pm::resolveWindowsPath("C:\\Windows\\SysWOW64\\shdocvw.dll")->c_str());
  EXPECT_EQ(Exec("Get System Settings", {"52"}), "FALSE");  // no file: 0.0.0.0
}

}  // namespace
}  // namespace engine
