#include "dataobjects/shared/mod_mts_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_class.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/machine/test_support.h"
#include "platform/machine/registry.h"
#include "platform/machine/windows_path.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
using platform::com::ComError;
using platform::com::Variant;

// Runs f on a thread of its own, so that the per-thread caching switch is read afresh.
template <class F>
auto onNewThread(F f) {
  decltype(f()) result{};
  std::exception_ptr error;
  std::thread([&] {
    try {
      result = f();
    } catch (...) {
      error = std::current_exception();
    }
  }).join();
  if (error) std::rethrow_exception(error);
  return result;
}

class ModMtsAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = *platform::machine::resolveWindowsPath("C:\\Tessaly");
    fs::create_directories(folder_);
    writeApplications("first");
    contract::WriteApplicationValue("Tessaly", "Application", "C:\\Tessaly\\Application.xml");
    contract::WriteApplicationValue("Tessaly", "Path", "C:\\Tessaly\\");
  }

  void writeFile(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  void writeApplications(const std::string& cn) {
    writeFile("Application.xml",
              "<Applications><Application Name='Tessaly'><ConnectionString>" + cn +
                  "</ConnectionString></Application><Application Name=\"O'Neil\"><ConnectionString>quoted"
                  "</ConnectionString></Application></Applications>");
  }
  void setCaching(const std::string& value) {
    Registry r;
    r.CreateNewKey(HKEY_LOCAL_MACHINE, "Software\\KVO");
    r.SetKeyValue(HKEY_LOCAL_MACHINE, "Software\\KVO", "Caching", Variant(value), REG_SZ);
  }
  static std::string connectionString(const std::string& app) {
    platform::xml::Node node = modMTSApp::GetApplicationNodeFromFile(app);
    return node ? node.selectSingleNode("ConnectionString").text() : "<none>";
  }

  platform::machine::TestMachine machine_;
  fs::path folder_;
};

TEST_F(ModMtsAppTest, CachedDocumentSurvivesAFileChangeUntilCachingIsOff) {
  // Caching on (no switch): the first load is kept for the process.
  EXPECT_EQ(onNewThread([] {
              std::string a = connectionString("Tessaly");
              return a + "," + connectionString("Tessaly");
            }),
            "first,first");
  writeApplications("second");
  EXPECT_EQ(onNewThread([] { return connectionString("Tessaly"); }), "first");

  // Caching off: every call reads the file, and the cache is left as it was.
  setCaching("off");
  EXPECT_EQ(onNewThread([this] {
              std::string a = connectionString("Tessaly");
              writeApplications("third");
              return a + "," + connectionString("Tessaly");
            }),
            "second,third");
  platform::xml::Document cached =
      modMTSApp::DocumentOf(modMTSApp::GetSharedPropertyObj("Tessaly", modMTSApp::kApplicationFileDoc));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached.selectSingleNode("//ConnectionString").text(), "first");
}

TEST_F(ModMtsAppTest, CachingSwitchReadsOffInAnyCaseOnly) {
  struct Case {
    std::function<void()> set;
    bool on;
  } cases[] = {
      {[] {}, true},
      {[this] { setCaching("OFF"); }, false},
      {[this] { setCaching("oFf"); }, false},
      {[this] { setCaching(" OFF"); }, true},
      {[this] { setCaching("no"); }, true},
      {[] {
         Registry().SetKeyValue(HKEY_LOCAL_MACHINE, "Software\\KVO", "Caching", Variant(int32_t{0}), REG_DWORD);
       },
       true},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(onNewThread([] { return modMTSApp::CACHING_ON(); }), c.on);
  }
  // A key that cannot be read: the registry error passes through unchanged, and the switch stays on for that
  // thread without another read.
  setCaching("OFF");
  ASSERT_EQ(platform::machine::denyRegistryAccess("HKEY_LOCAL_MACHINE\\SOFTWARE\\KVO"), 0);
  ASSERT_EQ(platform::machine::denyRegistryAccess("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\KVO"), 0);
  EXPECT_EQ(onNewThread([] {
              std::string seen;
              try {
                modMTSApp::CACHING_ON();
              } catch (const ComError& e) {
                seen = std::to_string(e.number()) + " " + e.source();
              }
              return seen + (modMTSApp::CACHING_ON() ? " on" : " off");
            }),
            "5 *Registry.KeyExists Line #: 128\r\nSoftware\\KVO on");
  platform::machine::allowRegistryAccess("");
  setCaching("ON");

  // Read once per thread: a change after the first read does not reach that thread.
  EXPECT_TRUE(onNewThread([this] {
    bool first = modMTSApp::CACHING_ON();
    setCaching("OFF");
    return first && modMTSApp::CACHING_ON();
  }));
}

TEST_F(ModMtsAppTest, RegistryEntriesDefaultsAndTheConnectionString) {
  const std::string cn = "Provider=SQLOLEDB;Data Source=db;User ID=u;Password=secret;";
  const std::string scrambled = EncryptionFunction(cn);
  contract::WriteApplicationValue("Tessaly", "CNString", scrambled);
  contract::WriteApplicationValue("Tessaly", "cnstring2", "");
  contract::WriteApplicationValue("Other", "CNString", "");
  struct Case {
    const char* app;
    const char* value;
    const char* def;
    std::string expected;
  } cases[] = {
      {"Tessaly", "CNString", "", cn},
      {"Tessaly", "cnstring", "", scrambled},  // only the exact name is unscrambled
      {"Tessaly", "Path", "", "C:\\Tessaly\\"},
      {"Tessaly", "DBLogin", "sa", "sa"},
      {"Other", "CNString", "dflt", "dflt"},  // empty stays empty through the unscrambler
      {"TessalySIDPERS", "SQLCatalog", "", ""},
      {"TessalySIDPERS", "DBUseNTAuthentication", "False", "False"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(modMTSApp::GetApplicationRegistryEntry(c.app, c.value, c.def), c.expected) << c.app << c.value;
  for (const char* bad : {"..", "Tessaly\\Sub", "../x"}) {
    try {
      modMTSApp::GetApplicationRegistryEntry(bad, "Path", "");
      FAIL() << bad;
    } catch (const ComError& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_EQ(e.source().rfind("*modMTSApp.GetApplicationRegistryEntry - ", 0), 0u) << e.source();
    }
  }
}

TEST_F(ModMtsAppTest, ApplicationNodesAndLoadFailures) {
  platform::com::ErrorSourceScope project("Tessaly_DO");
  // Without a key of its own the application XML is <library folder>/<name>.xml, absent here.
  EXPECT_THROW(onNewThread([] { return connectionString("O'Neil"); }), ComError);
  contract::WriteApplicationValue("O'Neil", "Application", "C:\\Tessaly\\Application.xml");
  EXPECT_EQ(onNewThread([] { return connectionString("O'Neil"); }), "quoted");
  contract::WriteApplicationValue("Unlisted", "Application", "C:\\Tessaly\\Application.xml");
  EXPECT_EQ(onNewThread([] { return connectionString("Unlisted"); }), "<none>");

  contract::WriteApplicationValue("Broken", "Application", "C:\\Tessaly\\Broken.xml");
  writeFile("Broken.xml", "<Applications>");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      onNewThread([] {
        platform::com::ErrorSourceScope p("Tessaly_DO");
        return connectionString("Broken");
      });
      FAIL();
    } catch (const ComError& e) {
      EXPECT_LT(e.number(), 0);
      EXPECT_EQ(e.description().rfind("Error parsing XML.", 0), 0u);
      EXPECT_EQ(e.source(), "*modMTSApp.GetApplicationNodeFromFile - Tessaly_DO Line #: 116");
    }
  }
  // Nothing was cached: once the file is mended the next call loads it.
  writeFile("Broken.xml", "<Applications><Application Name='Broken'><ConnectionString>ok</ConnectionString>"
                          "</Application></Applications>");
  EXPECT_EQ(onNewThread([] { return connectionString("Broken"); }), "ok");
}

TEST_F(ModMtsAppTest, SharedPropertyObjectsAndStylesheets) {
  // A property that holds text is no object; an absent group is created empty.
  EXPECT_FALSE(modMTSApp::GetSharedPropertyObj("Fresh", "P"));
  bool exists = false;
  auto isolation = platform::com::LockMode::SetGet;
  auto release = platform::com::ReleaseMode::Process;
  auto group = modMTSApp::GetSharedPropertyManager()->CreatePropertyGroup("Fresh", &isolation, &release, &exists);
  EXPECT_TRUE(exists);
  group->CreateProperty("P", &exists)->SetValue(Variant("text"));
  EXPECT_FALSE(modMTSApp::GetSharedPropertyObj("Fresh", "P"));

  writeFile("report.xsl",
            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
            "<xsl:template match='/'>one</xsl:template></xsl:stylesheet>");
  platform::xml::Document sheet = modMTSApp::GetStylesheet("report.xsl", "Tessaly");
  ASSERT_TRUE(sheet);
  // Cached by file name alone: another application's Path is not consulted.
  contract::WriteApplicationValue("Elsewhere", "Path", "C:\\Nowhere\\");
  EXPECT_TRUE(modMTSApp::GetStylesheet("report.xsl", "Elsewhere") == sheet);
  EXPECT_THROW(modMTSApp::GetStylesheet("..\\..\\secret.xsl", "Tessaly"), ComError);
}

}  // namespace
}  // namespace dataobjects
