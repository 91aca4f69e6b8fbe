// Web-media setups (media layout 2) with the real qelstub: two blocks fetched over HTTP from a test server of
// the test's own, extracted and distributed into the engine cache; a broken download resumed by a second run;
// the light road through the machine's URL download service; a wrong password and a dead mirror.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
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
  // The HTTP road unless a test asks for the machine's URL download service.
  virtual bool UrlDownloadService() const { return false; }

  void SetUp() override {
    SetupScenario::SetUp();
    pm::Profile profile = pm::currentProfile();
    profile.urlDownloadService = UrlDownloadService();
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

  std::vector<std::string> Arguments(const std::string& mirrors1, const std::string& mirrors2) {
    return {"/s", std::string("OVERRIDECACHE=") + kCache, "MIRRORS1=" + mirrors1, "MIRRORS2=" + mirrors2,
            "COPYWEBLOCK=C:\\Copies"};
  }
  RunResult RunSetup(const std::string& mirrors1, const std::string& mirrors2) {
    return Run(Arguments(mirrors1, mirrors2));
  }
  std::string Data() { return std::string(kCache) + kRevision + "\\"; }
  std::string LogText(const std::string& file) {
    std::string text;
    for (const std::string& line : ReadLog(file)) {
      const auto first = line.find_first_not_of(' ');
      text += (first == std::string::npos ? std::string() : line.substr(first)) + "\n";
    }
    return text;
  }
  std::vector<std::string> Gets() {
    std::vector<std::string> gets;
    for (const auto& r : server_->requests())
      if (r.rfind("GET ", 0) == 0) gets.push_back(r);
    return gets;
  }

  // The engine's forms of a run without /s are answered by this UI answer script.
  void Answer(const std::string& script) {
    const fs::path file = machine_.root() / "answers.txt";
    WriteFile(file, script);
    ::chmod(file.c_str(), 0600);
    answers_ = "QEL_UI_ANSWERS=" + file.string();
  }

  fs::path served_;
  std::unique_ptr<platform::net::testing::TestHttpServer> server_;
  std::string answers_;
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
  // Without the URL download service every request is the HTTP client's: a HEAD before each GET, its agent.
  for (const std::string& request : server_->requests())
    EXPECT_NE(request.find("agent=Mozilla/3.0_(compatible)"), std::string::npos) << request;
  EXPECT_EQ(server_->requests().front().rfind("HEAD /gone/Block1.7zip", 0), 0u);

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

// A mirror that announces the block's length at its HEAD and then sends without end, on a small disk: it is cut
// at the announced length, the next mirror delivers the block, and the disk never fills.
TEST_F(WebMediaScenario, AMirrorThatSendsWithoutEndIsCutAtItsLength) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  pm::SmallDisk disk(machine_.root(), fs::file_size(setup_dir_ / "setup.exe") + (48 << 20));
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  const std::string mirrors1 = server_->url("/Block1.7zip?endless=1") + "$NEWLINE$" + server_->url("/Block1.7zip");
  const RunResult run = RunSetup(mirrors1, server_->url("/Block2.7zip"));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
  EXPECT_GT(disk.freeBytes(), 8u << 20);
}

// A port on 127.0.0.1 where nothing listens.
int DeadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST_F(WebMediaScenario, SilentlyADeadMirrorEndsTheRunAtOnce) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/Block1.7zip";
  std::vector<std::string> arguments = Arguments(dead, server_->url("/Block2.7zip"));
  arguments.push_back("/l=C:\\Setup\\setup.log");
  Run(arguments);
  // No question and no second attempt: the failure text ends the script (the engine log's "vosk" record, the
  // run's end after it), and Block2 is never asked for.
  const std::string log = LogText("C:\\Setup\\setup.log");
  EXPECT_NE(log.find("<vosk>\nUnable to download installation data from the web\n</vosk>"), std::string::npos) << log;
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(fs::exists(Host(Data() + "Block1\\" + kRevision)));
}

// The archive beside the setup holds the block, but the setup data's password is wrong.
class WrongPasswordScenario : public WebMediaScenario {
 protected:
  std::string WrongSource() {
    std::string source = Source();
    source.replace(source.find("Block1 = s3cret"), 15, "Block1 = wrong!");
    return source;
  }
  // Runs the setup without /s (headless: the engine's forms are answered by the script) and counts the private
  // extraction folders it made, one per extraction attempt.
  RunResult RunCounting(int& attempts) {
    fs::create_directories(temp_dir_);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, temp_dir_.c_str(), IN_CREATE);
    pm::LaunchOptions options;
    options.stderrFile = stderr_file_;
    options.addEnvironment = {answers_};
    std::vector<std::string> arguments = Arguments(server_->url("/gone/Block1.7zip"), server_->url("/Block2.7zip"));
    arguments.front() = "/l=C:\\Setup\\setup.log";  // not silent
    auto process = pm::Process::start(kProgram, arguments, options);
    RunResult result;
    attempts = 0;
    if (process) {
      process->wait(pm::kInfinite);
      result.exit_code = static_cast<int>(process->exitCode());
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if ((event->mask & IN_ISDIR) && event->len && std::string(event->name).rfind("vosk", 0) == 0) ++attempts;
        p += sizeof(inotify_event) + event->len;
      }
    ::close(watch);
    result.stderr_text = ReadFile(stderr_file_);
    return result;
  }
};

TEST_F(WrongPasswordScenario, NineSilentReextractionsThenTheQuestionEachFailureAfterAsksAgain) {
  BuildSetup(WrongSource());
  BuildResources({{"readme.txt", "support"}});
  fs::copy_file(served_ / "Block1.7zip", setup_dir_ / "Block1.7zip");  // beside the setup: no download
  // The first question is answered "extract again", the second Cancel.
  Answer("form qelExtract\n  check Extract\n  press BitBtn1\nform qelExtract\n  press BitBtn2\n");
  int attempts = 0;
  const RunResult run = RunCounting(attempts);
  const std::string log = LogText("C:\\Setup\\setup.log");
  EXPECT_NE(log.find("<vosk>\nUnable to extract installation data downloaded from the web\n</vosk>"), std::string::npos) << log;
  EXPECT_EQ(Count(run.stderr_text, "form qelExtract \"Retry Extraction?\""), 2) << run.stderr_text;
  // Ten attempts before the first question (nine of them silent), one more before the second.
  EXPECT_EQ(attempts, 11) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("closed qelExtract (modal result 2)"), std::string::npos) << run.stderr_text;
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_TRUE(fs::exists(setup_dir_ / "Block1.7zip"));  // a local archive is never deleted
  EXPECT_FALSE(fs::exists(Host(Data() + "Block1")));    // the failed block leaves no folder
}

// The light road: the machine has the URL download service, which downloads into the user's Internet cache.
class LightRoadScenario : public WebMediaScenario {
 protected:
  bool UrlDownloadService() const override { return true; }

  static std::optional<std::uint32_t> ReceiveTimeout() {
    pm::HKEY key = 0;
    if (pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, kInternetSettings, 0, 0x20019, &key) != 0) return std::nullopt;
    std::uint32_t value = 0, size = sizeof value;
    pm::RegType type;
    const long rc = pm::RegQueryValueEx(key, "ReceiveTimeout", &type, reinterpret_cast<std::uint8_t*>(&value), &size);
    pm::RegCloseKey(key);
    if (rc != 0) return std::nullopt;
    return value;
  }
  static void SetReceiveTimeout(std::uint32_t value) {
    pm::HKEY key = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, kInternetSettings, 0, pm::kKeyAllAccess, &key), 0);
    pm::RegSetValueEx(key, "ReceiveTimeout", pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&value),
                      sizeof value);
    pm::RegCloseKey(key);
  }
  // The files of the user's Internet cache named like `name`'s cache copies.
  std::vector<fs::path> CacheCopies(const std::string& stem) {
    std::vector<fs::path> found;
    std::string folder;
    pm::SHGetFolderPath(pm::kCsidlInternetCache, &folder);
    const fs::path cache = Host(folder);
    if (folder.empty() || !fs::exists(cache)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(cache))
      if (entry.is_regular_file() && entry.path().filename().string().rfind(stem + "[1]", 0) == 0)
        found.push_back(entry.path());
    return found;
  }
  static constexpr const char* kInternetSettings = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
};

TEST_F(LightRoadScenario, TheCacheCopyTheReceiveTimeoutDuringTheTransferAndTheOldValueAfter) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  SetReceiveTimeout(12345);
  // The first mirror stalls after 3,000 bytes (then drops), long enough to look at the registry meanwhile.
  std::vector<std::string> arguments =
      Arguments(server_->url("/Block1.7zip?drop=3000&stall=3") + "$NEWLINE$" + server_->url("/Block1.7zip"),
                server_->url("/Block2.7zip"));
  arguments.push_back("VOSK_TIMEOUT=30");
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto process = pm::Process::start(kProgram, arguments, options);
  ASSERT_TRUE(process);
  // Read once the first request came, while the setup runs: a loaded machine takes seconds to get there, so
  // 60 s only bound a hang.
  std::optional<std::uint32_t> during;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!during && std::chrono::steady_clock::now() < deadline) {
    if (!Gets().empty()) during = ReceiveTimeout();
    else if (process->wait(10) == pm::kWaitObject0) break;
  }
  process->wait(pm::kInfinite);
  EXPECT_EQ(process->exitCode(), 0u) << ReadFile(stderr_file_);
  EXPECT_EQ(during, std::optional<std::uint32_t>(30000));
  EXPECT_EQ(ReceiveTimeout(), std::optional<std::uint32_t>(12345));  // the old value is back
  // The service's requests: no HEAD, its own agent; the archive came through the cache copy.
  for (const std::string& request : server_->requests()) {
    EXPECT_EQ(request.rfind("GET ", 0), 0u) << request;
    EXPECT_EQ(request.find("Mozilla/3.0"), std::string::npos) << request;
  }
  // Each address has its entry: the broken mirror's 3,000 bytes stay for a resume, the second mirror's is whole.
  const auto copies = CacheCopies("Block1");
  ASSERT_EQ(copies.size(), 2u);
  const std::string a = ReadFile(copies[0]), b = ReadFile(copies[1]);
  EXPECT_EQ(std::min(a.size(), b.size()), 3000u);
  EXPECT_EQ(a.size() > b.size() ? a : b, ReadFile(served_ / "Block1.7zip"));
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
  EXPECT_EQ(ReadFile(Host(Data() + "app\\doc\\readme.txt")), "read me, block 2");
}

TEST_F(LightRoadScenario, ABrokenTransferIsResumedWhenRetryDownloadIsAnsweredWithItsDefault) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  // The only mirror of Block1 breaks after 10,000 bytes the first time; the question is answered OK, with the
  // resume choice it starts with.
  Answer("form qelProxyEx\n  press BitBtn1\n");
  std::vector<std::string> arguments =
      Arguments(server_->url("/Block1.7zip?dropfirst=10000"), server_->url("/Block2.7zip"));
  arguments.front() = "/l=C:\\Setup\\setup.log";  // not silent
  const RunResult run = Run(arguments, {answers_});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(Count(run.stderr_text, "form qelProxyEx \"Retry Download?\""), 1) << run.stderr_text;
  const auto gets = Gets();
  ASSERT_EQ(gets.size(), 3u);
  EXPECT_EQ(gets[0].rfind("GET /Block1.7zip?dropfirst=10000 range=- ", 0), 0u) << gets[0];
  EXPECT_EQ(gets[1].rfind("GET /Block1.7zip?dropfirst=10000 range=bytes=10000- ", 0), 0u) << gets[1];
  EXPECT_EQ(ReadFile(Host("C:\\Copies\\Block1.7zip")), ReadFile(served_ / "Block1.7zip"));  // byte-identical
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
  EXPECT_EQ(ReadFile(Host(Data() + "app\\doc\\readme.txt")), "read me, block 2");
}

TEST_F(LightRoadScenario, AnAddressLoginAuthenticatesItsOwnTransferOnly) {
  BuildSetup(Source());
  BuildResources({{"readme.txt", "support"}});
  const std::string login = "http://fetch:pa55@127.0.0.1:" + std::to_string(server_->port());
  // Block2's first mirror needs the same login but its address carries none: the options were cleared after
  // Block1, so it is refused and the second mirror delivers.
  const RunResult run = RunSetup(login + "/Block1.7zip?auth=fetch:pa55",
                                 server_->url("/Block2.7zip?auth=fetch:pa55") + "$NEWLINE$" + server_->url("/Block2.7zip"));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  const auto gets = Gets();
  ASSERT_EQ(gets.size(), 3u);
  EXPECT_EQ(gets[0].rfind("GET /Block1.7zip?auth=fetch:pa55 ", 0), 0u) << gets[0];  // sent without the login part
  EXPECT_NE(gets[0].find("auth=fetch "), std::string::npos) << gets[0];
  EXPECT_NE(gets[1].find("auth=- "), std::string::npos) << gets[1];
  EXPECT_EQ(ReadFile(Host(Data() + "app\\bin\\a.dll")), "library of block 1");
  EXPECT_EQ(ReadFile(Host(Data() + "app\\doc\\readme.txt")), "read me, block 2");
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

// A web-media setup's offline files come from the data folder beside it, also when OVERRIDECACHE moves the cache
// after the first bootstrap made the default cache the data folder.
class OfflineMediaScenario : public SetupScenario {};

TEST_F(OfflineMediaScenario, OverrideCacheStillCopiesTheOfflineFilesFromBesideTheSetup) {
  BuildSetup(std::string(R"([setup]
title = Offline Demo
media-layout = 2
revision-code = )") + kRevision + R"(

[script]
Install Files("$SETUPSOURCEDIR$", "$TARGETDIR$", "*.*", "", FALSE, TRUE, FALSE, FALSE, FALSE, "", "", "")
    @header=1 @folder="OFFLINE\"
)");
  BuildResources({{"readme.txt", "support"}});
  WriteFile(setup_dir_ / "data" / "offline" / "docs" / "note.txt", "offline note");
  const RunResult run = Run({"/s", std::string("OVERRIDECACHE=") + kCache});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const std::string data = std::string(kCache) + kRevision + "\\";
  EXPECT_TRUE(fs::exists(Host(data + "OFFLINE\\" + kRevision)));  // the block's "done" marker
  EXPECT_EQ(ReadFile(Host(data + "offline\\docs\\note.txt")), "offline note");
}

}  // namespace
}  // namespace scenarios
