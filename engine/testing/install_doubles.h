// Test doubles of the installation services: a Windows Installer that records the queue, the renames and the
// runs and answers each run from a script, and a native engine that records every call in order.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/system_services.h"
#include "platform/machine/windows_path.h"

namespace engine::testing {

class RecordingInstaller : public WindowsInstaller {
 public:
  void QueueMsiProperty(std::string_view name, std::string_view value) override {
    queue.emplace_back(std::string(name) + "=" + std::string(value));
  }
  int QueryProductState(std::string_view product_code) override {
    return product_code == installed_product ? kProductInstalled : -1;
  }
  bool IsSamePackageCode(std::string_view product_code, std::string_view package_code) override {
    return product_code == installed_product && package_code == installed_package;
  }
  void RenameMsiShortcuts(const std::string& package, const std::vector<std::string>& triples) override {
    calls.push_back("shortcuts " + package + " " + std::to_string(triples.size() / 3));
    shortcut_renames = triples;
  }
  void RenameMsiProgIds(const std::string& package, const std::vector<std::string>& triples) override {
    calls.push_back("progids " + package + " " + std::to_string(triples.size() / 3));
    progid_renames = triples;
  }
  int RunWindowsInstaller(EngineContext&, const WindowsInstallerRun& run, std::string& error_text) override {
    runs.push_back(run);
    calls.push_back(std::string(run.is_patch ? "patch " : "run ") + run.package_path);
    error_text = next_error;
    return next_result;
  }

  // The property queue as "name=value" entries, in order.
  std::vector<std::string> queue;
  std::vector<std::string> calls;
  std::vector<std::string> shortcut_renames, progid_renames;
  std::vector<WindowsInstallerRun> runs;
  std::string installed_product, installed_package;
  int next_result = kInstallDone;
  std::string next_error;
};

class NativeDouble : public NativeEngine {
 public:
  bool NativeSpooler(EngineContext& context, std::string_view action, std::size_t line, bool spool) override {
    std::string call = std::string(spool ? "spool " : "run ") + std::string(action) + " " + std::to_string(line);
    if (!context.NativeValueList.empty() && line != 0) {
      call += " [";
      for (std::size_t i = 0; i < context.NativeValueList.size(); ++i)
        call += (i ? "," : "") + context.NativeValueList[i];
      call += "]";
    }
    calls.push_back(call);
    redirection_off.push_back(platform::machine::fsRedirectionDisabledOnThisThread());
    bool answer = true;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return answer;
  }
  bool AcquireNativeSource(EngineContext&) override {
    calls.push_back("source");
    return source_found;
  }
  void RollbackNativeChanges(EngineContext&) override { calls.push_back("rollback changes"); }
  int NativeResult() override { return result; }
  std::string NativeErrorText() override { return error_text; }
  bool NativeRebootNeeded() override { return reboot; }
  void LoadNativeLogs(EngineContext&) override { calls.push_back("load logs"); }
  void SaveNativeLogs(EngineContext&) override { calls.push_back("save logs"); }
  void AppendNativeLogs(EngineContext&, const std::string& base) override {
    calls.push_back("append logs " + base);
    pending = 0;
  }
  std::size_t PendingNativeUndoCount() override { return pending; }

  std::vector<std::string> calls;
  std::vector<bool> redirection_off;  // per spooler call: file-system redirection was off on the calling thread
  std::deque<bool> answers;  // the spooler's answers in order; true once they run out
  bool source_found = true;
  int result = 1;
  std::string error_text;
  bool reboot = false;
  std::size_t pending = 0;  // undo entries logged and not yet appended
};

// Installs a recording installer and a native double into `context`; the pointers stay valid while it lives.
struct InstallDoubles {
  explicit InstallDoubles(EngineContext& context) {
    auto installer = std::make_unique<RecordingInstaller>();
    msi = installer.get();
    context.SetWindowsInstaller(std::move(installer));
    auto native_engine = std::make_unique<NativeDouble>();
    native = native_engine.get();
    context.SetNativeEngine(std::move(native_engine));
  }
  RecordingInstaller* msi;
  NativeDouble* native;
};

}  // namespace engine::testing
