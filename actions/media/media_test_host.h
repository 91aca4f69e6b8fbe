// A MediaHost for tests: variables in a map, a dispatcher of its own, the plain worker wait (the same loop as
// the engine's protocol without its watchdog), and retry questions answered from queues and recorded.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "actions/media/media_host.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/worker.h"

namespace actions::media::testing {

class TestMediaHost : public MediaHost {
 public:
  std::string GetVariable(std::string_view name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = vars_.find(platform::text::AnsiUpperCase(name));
    return it == vars_.end() ? std::string() : it->second;
  }
  void UpdateVariable(std::string_view name, std::string_view value, std::string_view reason) override {
    Set(name, value);
    std::lock_guard<std::mutex> lock(mutex_);
    reasons.emplace_back(reason);
  }
  void Set(std::string_view name, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    vars_[platform::text::AnsiUpperCase(name)] = std::string(value);
  }
  void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t, std::int64_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text != "$IGNORE$") progress_texts.emplace_back(text);
    last_position = position;
  }
  void SetWorkerProgressFlag(bool on) override { progress_flag = on; }
  bool Silent() override { return silent; }
  std::int32_t MediaLayout() override { return 2; }
  std::string EngineCacheFolder(bool allUsers) override { return allUsers ? cache_all : cache_user; }
  std::string RevisionCode() override { return revision; }
  void SetDataFolder(const std::string& folder) override { Set("DATADIR", folder); }
  std::string OfflineSourceFolder() override { return offline_source; }
  std::vector<std::string> MediaFileList() override { return media_files; }
  std::uint32_t CodePage() override { return 1252; }
  std::string CompilerVariable(std::string_view name) override {
    auto it = compiler.find(std::string(name));
    return it == compiler.end() ? std::string() : it->second;
  }
  // The plain wait: the engine's protocol without its watchdog.
  void RunWorker(std::string_view watchdog, std::function<void(platform::ui::WorkerContext&)> body) override {
    waits.emplace_back(watchdog);
    platform::ui::Worker worker(dispatcher);
    worker.start(std::move(body));
    bool asked = false;
    while (!worker.finished()) {
      dispatcher.waitForWorkerStep(&worker, silent);
      if (!asked && platform::text::AnsiUpperCase(GetVariable("VOSK_IsCancelled")) == "TRUE") {
        asked = true;
        worker.requestStop();
      }
    }
  }
  bool AskRetryDownloadResume(bool& resume) override {
    questions.push_back("resume");
    if (resume_answers.empty()) return false;
    auto a = resume_answers.front();
    resume_answers.pop_front();
    if (a < 0) return false;
    resume = a == 1;
    return true;
  }
  bool AskRetryDownloadProxy(ProxySettings& proxy) override {
    questions.push_back("proxy");
    shown_proxies.push_back(proxy);
    if (proxy_answers.empty()) return false;
    proxy = proxy_answers.front();
    proxy_answers.pop_front();
    return true;
  }
  bool AskRetryExtraction(bool& download) override {
    questions.push_back("extract");
    if (extract_answers.empty()) return false;
    auto a = extract_answers.front();
    extract_answers.pop_front();
    if (a < 0) return false;
    download = a == 1;
    return true;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }

  int Waits(std::string_view watchdog) const {
    int n = 0;
    for (const auto& w : waits) n += w == watchdog;
    return n;
  }

  platform::ui::Dispatcher dispatcher;
  bool silent = false;
  bool progress_flag = false;
  std::string cache_all = "C:\\ProgramData\\Cache\\", cache_user = "C:\\Users\\Administrator\\Cache\\";
  std::string revision = "{11111111-2222-3333-4444-555555555555}";
  std::string offline_source;
  std::vector<std::string> media_files;
  std::map<std::string, std::string> compiler;
  std::vector<std::string> waits, questions, errors, reasons, progress_texts;
  std::int64_t last_position = 0;
  std::deque<int> resume_answers;   // 1 resume, 0 new copy, -1 cancel
  std::deque<ProxySettings> proxy_answers;
  std::vector<ProxySettings> shown_proxies;
  std::deque<int> extract_answers;  // 1 download, 0 extract again, -1 cancel

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> vars_;
};

}  // namespace actions::media::testing
