// The media workers on the engine's worker protocol: a cancel stops a download at its next block, and a worker
// that stops reporting after a cancel is abandoned by its watchdog (never killed: its thread ends by itself).
#include "setup/web_media_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "actions/media/media_test_host.h"
#include "actions/media/media_workers.h"
#include "actions/media/web_download.h"
#include "engine/engine_context.h"
#include "engine/system/system_helpers.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "platform/archive/archive_test_support.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/net/testing/test_http_server.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace media = actions::media;
using namespace std::chrono_literals;

// The test host with the engine's protocol behind RunWorker; the cancel is the engine's variable. It counts the
// worker bodies still running, so that the test outlives an abandoned one.
class ProtocolHost : public media::testing::TestMediaHost {
 public:
  explicit ProtocolHost(engine::EngineContext& context) : context_(context) {}
  std::string GetVariable(std::string_view name) override {
    if (name == "VOSK_IsCancelled") return engine::GetScriptVariable(name);
    return TestMediaHost::GetVariable(name);
  }
  void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t max, std::int64_t min) override {
    engine::SetThreadProgress(text, position, max, min);  // what the liveness watchdog watches
    TestMediaHost::SetThreadProgress(text, position, max, min);
  }
  void RunWorker(std::string_view watchdog, std::function<void(platform::ui::WorkerContext&)> body) override {
    auto running = running_;
    ++*running;
    abandoned = RunMediaWorker(context_, watchdog, [running, body = std::move(body)](platform::ui::WorkerContext& w) {
      body(w);
      --*running;
    });
  }
  // Waits until every worker body has returned (an abandoned one ends once its transfer gives up), serving the
  // main thread meanwhile: its done call still comes and is dropped there.
  void WaitForBodies() {
    while (*running_ > 0) {
      context_.ui_dispatcher().pumpAll();
      std::this_thread::sleep_for(10ms);
    }
  }
  bool abandoned = false;

 private:
  engine::EngineContext& context_;
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

class MediaWorkerProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ClearScriptVariables();
    engine::SetSilentMode(false);
    media::SetLightDownloaderAvailable(false);  // the HTTP road: its transfer blocks while the server stalls
    for (auto name : engine::kWatchdogTimerNames) context_.watchdogs().SetInterval(name, 150);
    const fs::path served = machine_.root() / "served";
    platform::archive::testing::WriteFile(served / "big.bin", std::string(8 << 20, 'x'));
    server_ = std::make_unique<platform::net::testing::TestHttpServer>(served, machine_.root() / "requests.log");
  }
  void TearDown() override {
    host_.WaitForBodies();
    media::SetLightDownloaderAvailable(true);
  }
  // The user's cancel, confirmed on the main thread during the first wait step.
  void CancelSoon() {
    context_.ui_dispatcher().post([] { engine::SetScriptVariable("VOSK_IsCancelled", "TRUE", "Test"); });
  }
  media::GrabMediaInputs Grab(const std::string& path) {
    media::GrabMediaInputs in;
    in.mirrors = {server_->url(path)};
    in.targetFile = "C:\\Data\\big.bin";
    in.title = "Downloading Web Media: big";
    return in;
  }
  std::uintmax_t TargetSize() {
    std::error_code ec;
    const auto size = fs::file_size(*platform::machine::resolveWindowsPath("C:\\Data\\big.bin"), ec);
    return ec ? 0 : size;
  }

  platform::machine::TestMachine machine_;
  engine::EngineContext context_;
  ProtocolHost host_{context_};
  std::unique_ptr<platform::net::testing::TestHttpServer> server_;
};

TEST_F(MediaWorkerProtocol, ACancelStopsTheDownloadAtItsNextBlockAndKeepsThePartialFile) {
  // The cancel comes before the first block: a loaded machine may take longer than the short period to connect
  // and get that block, which is not the silence the watchdogs look for.
  for (auto name : engine::kWatchdogTimerNames) context_.watchdogs().SetInterval(name, 10000);
  CancelSoon();
  EXPECT_FALSE(media::RunGrabMedia(host_, Grab("/big.bin")));
  EXPECT_FALSE(host_.abandoned);  // the worker stopped by itself at its next progress report
  EXPECT_FALSE(context_.watchdogs().Armed("thyTimer"));
  EXPECT_GT(TargetSize(), 0u);         // what arrived stays for a resume
  EXPECT_LT(TargetSize(), 8u << 20);
}

TEST_F(MediaWorkerProtocol, AWorkerThatStopsReportingIsAbandonedByItsWatchdog) {
  // The server sends 100,000 bytes, then nothing for three seconds. The user cancels once the worker waits in
  // that silence, so it cannot see the stop request.
  std::thread user([this] {
    while (TargetSize() < 100000) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);  // well inside the three seconds
    CancelSoon();
  });
  EXPECT_FALSE(media::RunGrabMedia(host_, Grab("/big.bin?drop=100000&stall=3")));
  user.join();
  EXPECT_TRUE(host_.abandoned);
  EXPECT_FALSE(context_.watchdogs().Armed("thyTimer"));
  host_.WaitForBodies();  // the abandoned thread ends once the server closes: nothing killed it
  EXPECT_EQ(TargetSize(), 100000u);
}

TEST_F(MediaWorkerProtocol, AReportingWorkerIsNotAbandoned) {
  // Without a cancel the watchdog is never armed, however long the worker takes.
  EXPECT_TRUE(media::RunGrabMedia(host_, Grab("/big.bin")));
  EXPECT_FALSE(host_.abandoned);
  EXPECT_EQ(TargetSize(), 8u << 20);
}

}  // namespace
}  // namespace setup
