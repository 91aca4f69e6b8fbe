// A native host for tests: variables in a map, the log and the prompts recorded, prompt answers from a queue.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "actions/native/native_host.h"
#include "platform/ui/dispatcher.h"
#include "platform/text/ansi_case.h"

namespace actions::testing {

class TestNativeHost : public NativeHost {
 public:
  TestNativeHost() { setNativeHost(this); }
  ~TestNativeHost() override { setNativeHost(nullptr); }

  std::string GetVariable(std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto it = vars_.find(platform::text::AnsiUpperCase(name));
    return it == vars_.end() ? std::string() : it->second;
  }
  void WriteVariable(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mutex_);
    vars_[platform::text::AnsiUpperCase(name)] = std::string(value);
  }
  void SetVariable(std::string_view name, std::string_view value, std::string_view reason) override {
    WriteVariable(name, value);
    std::lock_guard lock(mutex_);
    reasons.push_back(std::string(name) + "=" + std::string(value) + " (" + std::string(reason) + ")");
  }
  bool Silent() override { return silent; }
  std::string PlatformMode() override { return platform; }
  void SetPlatformMode(std::string_view mode) override { platform = std::string(mode); }
  int64_t PassTotal() override { return passTotal; }
  void SetPassTotal(int64_t total) override { passTotal = total; }
  std::vector<std::string> FileTable() override { return fileTable; }
  std::string SourceFolder() override { return sourceFolder; }
  void SetSourceFolder(std::string_view folder) override { sourceFolder = std::string(folder); }
  std::string DataFileName() override { return dataFile; }
  int32_t MediaLayout() override { return mediaLayout; }
  std::string EngineCacheFolder(bool) override { return cacheFolder; }
  std::string RevisionCode() override { return revision; }
  std::string NativeLogBase() override { return logBase; }
  void WriteLog(std::string_view line) override {
    std::lock_guard lock(mutex_);
    log.push_back(std::string(line));
  }
  void SetThreadProgress(std::string_view text, int64_t position, int64_t max, int64_t) override {
    std::lock_guard lock(mutex_);
    if (text != "$IGNORE$") progressText = std::string(text);
    if (position != -1) {
      progressPosition = position;
      progressMax = max;
    }
  }
  std::string Text(std::string_view englishDefault) override { return std::string(englishDefault); }
  std::string WizardCaption() override { return "Tessaly Setup - Quillon Wizard"; }
  PromptAnswer AskFiveButtons(PromptKind, std::string_view text, std::string_view caption) override {
    std::lock_guard lock(mutex_);
    prompts.push_back(std::string(caption) + ": " + std::string(text));
    if (answers.empty()) return PromptAnswer::Cancel;
    PromptAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  int ShowMessage(std::string_view text, std::string_view caption, unsigned) override {
    std::lock_guard lock(mutex_);
    messages.push_back(std::string(caption) + ": " + std::string(text));
    return 1;
  }
  bool BrowseForFolder(std::string_view, std::string& folder) override {
    if (browseAnswers.empty()) return false;
    folder = browseAnswers.front();
    browseAnswers.pop_front();
    return true;
  }
  void SetTaskbarPaused(bool, bool) override {}
  platform::ui::Dispatcher& UiDispatcher() override { return dispatcher; }
  ShortcutPinLists ShortcutPins() override { return pins; }
  std::string BuildNativeAction(std::string_view, int) override { return record; }

  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log;
  }

  bool silent = true;
  std::string platform = "Win32";
  int64_t passTotal = 0;
  std::vector<std::string> fileTable;
  std::string sourceFolder, dataFile = "setup.dat", cacheFolder = "C:\\ProgramData\\Cache\\", revision = "{REV}";
  int32_t mediaLayout = 1;
  std::string logBase = "C:\\ProgramData\\Cache\\{REV}\\{PRODUCT}";
  std::string record;
  ShortcutPinLists pins;
  std::vector<std::string> log, reasons, prompts, messages;
  std::string progressText;
  int64_t progressPosition = 0, progressMax = 0;
  std::deque<PromptAnswer> answers;
  std::deque<std::string> browseAnswers;
  platform::ui::Dispatcher dispatcher;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> vars_;
};

}  // namespace actions::testing
