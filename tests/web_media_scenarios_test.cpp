// Web-media setups (media layout 2) with the real qelstub: two blocks fetched over HTTP from a test server of
// the test's own, extracted and distributed into the engine cache; a broken download resumed by a second run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/net/testing/test_http_server.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

using platform::archive::testing::ReadFile;
using platform::archive::testing::Run7zz;
using platform::archive::testing::WriteFile;

constexpr char kRevision[] = "{7B1E0C3B-2D4F-4E6A-8B9C-0D1E2F3A4B51}";
constexpr char kCache[] = "C:\\MediaCache\\";

class WebMediaScenario : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    // The HTTP road: this machine has no URL download service.
    pm::Profile profile = pm::currentProfile();
    profile.urlDownloadService = false;
    pm::saveProfile(profile, machine_.root() / "profile.txt");
    served_ = machine_.root() / "served";
    const fs::path staging = machine_.root() / "staging";
    std::mt19937 random(25);
    std::string noise(40000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    WriteFile(staging / "Block1" / "bin" / "a.dll", "library of block 1");
    WriteFile(staging / "Block1" / "bin" / "noise.bin", noise);  // incompressible: the archive is larger than 10,000 bytes
    WriteFile(staging / "Block2" / "doc" / "readme.txt", "read me, block 2");
    fs::create_directories(served_);
    for (const char* block : {"Block1", "Block2"})
      ASSERT_EQ(Run7zz({"a", "-t7z", "-ps3cret", (served_ / (std::string(block) + ".7zip")).string(), block}, staging), 0);
    server_ = std::make_unique<platform::net::testing::TestHttpServer>(served_, machine_.root() / "requests.log");
  }

  // Two blocks; each block's mirror list comes from a variable given on the command line.
  std::string Source() {
    return std::string(R"([setup]
title = Media Demo
media-layout = 2
revision-code = )") + kRevision + R"(

[web-media]
Block1 = s3cret
Block2 = s3cret

[media-files]
Block1 | bin\a.dll | app\bin
Block2 | doc\readme.txt | app\doc

[script]
Web Media Block(Block1, "$MIRRORS1$", "")
Install Files("$SETUPSOURCEDIR$", "$TARGETDIR$", "*.*", "", FALSE, TRUE, FALSE, FALSE, FALSE, "", "", "")
    @header=1 @folder="Block1\"
Web Media Block(Block2, "$MIRRORS2$", "")
Install Files("$SETUPSOURCEDIR$", "$TARGETDIR$", "*.*", "", FALSE, TRUE, FALSE, FALSE, FALSE, "", "", "")
    @header=2 @folder="Block2\"
)";
  }

  RunResult RunSetup(const std::string& mirrors1, const std::string& mirrors2) {
    return Run({"/s", std::string("OVERRIDECACHE=") + kCache, "MIRRORS1=" + mirrors1, "MIRRORS2=" + mirrors2,
                "COPYWEBLOCK=C:\\Copies"});
  }
  std::string Data() { return std::string(kCache) + kRevision + "\\"; }
  std::vector<std::string> Gets() {
    std::vector<std::string> gets;
    for (const auto& r : server_->requests())
      if (r.rfind("GET ", 0) == 0) gets.push_back(r);
    return gets;
  }

  fs::path served_;
  std::unique_ptr<platform::net::testing::TestHttpServer> server_;
};

TEST_F(WebMediaScenario, ThreeMirrorsTheThirdDeliversAndASecondRunDownloadsNothing) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  const std::string mirrors1 = server_->url("/gone/Block1.7zip") + "$NEWLINE$" + server_->url("/Block1.7zip?drop=3000") +
                               "$NEWLINE$" + server_->url("/Block1.7zip");
  const RunResult first = RunSetup(mirrors1, server_->url("/Block2.7zip"));
  EXPECT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
  EXPECT_EQ(ReadFile(Host(Data() + "app\\doc\\readme.txt")), "read me, block 2");
  EXPECT_TRUE(fs::exists(Host(Data() + "Block1\\" + kRevision)));
  EXPECT_TRUE(fs::exists(Host(Data() + "Block2\\" + kRevision)));
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));
  const auto gets = Gets();
  ASSERT_EQ(gets.size(), 3u);  // the first mirror failed at its HEAD, the second broke, the third delivered
  EXPECT_NE(gets[0].find("drop=3000"), std::string::npos);

  const RunResult second = RunSetup(mirrors1, server_->url("/Block2.7zip"));
  EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
  EXPECT_EQ(Gets().size(), 3u);  // both markers are there: nothing is fetched
}

TEST_F(WebMediaScenario, ABrokenDownloadIsResumedByTheNextRun) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  const RunResult broken = RunSetup(server_->url("/Block1.7zip?drop=10000"), server_->url("/Block2.7zip"));
  EXPECT_EQ(ReadFile(Host(Data() + "Block1.7zip")).size(), 10000u) << broken.stderr_text;  // kept for the resume
  EXPECT_FALSE(fs::exists(Host(Data() + "app\\bin\\a.dll")));

  const RunResult resumed = RunSetup(server_->url("/Block1.7zip"), server_->url("/Block2.7zip"));
  EXPECT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
  const auto gets = Gets();
  ASSERT_GE(gets.size(), 2u);
  EXPECT_NE(gets[1].find("range=bytes=7952-"), std::string::npos) << gets[1];
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));  // byte-identical
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
}

TEST_F(WebMediaScenario, ARangeAnsweredWithTheWholeFileRewritesItFromTheStart) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  RunSetup(server_->url("/Block1.7zip?drop=10000"), server_->url("/Block2.7zip"));
  const RunResult rerun = RunSetup(server_->url("/Block1.7zip?norange=1"), server_->url("/Block2.7zip"));
  EXPECT_EQ(rerun.exit_code, 0) << rerun.stderr_text;
  EXPECT_NE(Gets().at(1).find("range=bytes=7952-"), std::string::npos);
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
}

}  // namespace
}  // namespace scenarios

namespace scenarios {
namespace {

std::string RegistryText(const char* key, const char* name) {
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, key, 0, 0x20019 | pm::kKeyWow64_32Key, &handle) != 0) return "<no key>";
  char data[512] = {};
  uint32_t size = sizeof data - 1;
  pm::RegType type;
  const long rc = pm::RegQueryValueEx(handle, name, &type, reinterpret_cast<uint8_t*>(data), &size);
  pm::RegCloseKey(handle);
  return rc == 0 ? std::string(data) : "<no value>";
}

class ExtractArchiveScenario : public SetupScenario {};

TEST_F(ExtractArchiveScenario, ExtractsWithTheRightPasswordAndReportsTheWrongOne) {
  const fs::path staging = machine_.root() / "staging";
  WriteFile(staging / "dir" / "a.txt", "extracted");
  ASSERT_EQ(Run7zz({"a", "-t7z", "-ps3cret", (setup_dir_ / "pack.7z").string(), "dir"}, staging), 0);
  BuildSetup(R"([setup]
title = Extract Demo

[script]
Set Variable(NATIVE_ENGINE, TRUE)
Extract 7Zip Archive("C:\Setup\pack.7z", "C:\Out\", result, s3cret, TRUE, TRUE)
Write Registry(0, 2, SOFTWARE\Rostvale\Extract, First, $RESULT$, TRUE, "")
Extract 7Zip Archive("C:\Setup\pack.7z", "C:\Out2\", SECOND, wrong, TRUE, FALSE)
Write Registry(0, 2, SOFTWARE\Rostvale\Extract, Second, $SECOND$, TRUE, "")
)");
  BuildResources({{"readme.txt", "support"}});
  const RunResult run = Run({"/s"});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(ReadFile(Host("C:\\Out\\dir\\a.txt")), "extracted");
  EXPECT_EQ(RegistryText("SOFTWARE\\Rostvale\\Extract", "First"), "SUCCESS");
  EXPECT_EQ(RegistryText("SOFTWARE\\Rostvale\\Extract", "Second"),
            "The archive cannot be opened: unsupported archive or incorrect password");
  EXPECT_FALSE(fs::exists(Host("C:\\Out2\\dir\\a.txt")));
}

}  // namespace
}  // namespace scenarios
