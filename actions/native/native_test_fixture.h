// The fixture of the native engine's unit tests: a private machine, the test host, and helpers that run one
// action as a pass and read what it left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions/native/native_engine.h"
#include "actions/native/native_test_host.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"

namespace actions {

class NativeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNativeUndoForTesting();
    ResetNativeRunStateForTesting();
    host.sourceFolder = "C:\\Source\\";
    host.logBase = "C:\\Cache\\{REV}\\{PRODUCT}";
    setRegistryViewFlag(registryView32(true));
  }
  void TearDown() override {
    ResetNativeUndoForTesting();
    setRegistryViewFlag(kRegistryViewDefault);
  }
  void put(const std::string& windowsPath, const std::string& content) {
    auto host = *platform::machine::resolveWindowsPath(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << content;
  }
  std::string read(const std::string& windowsPath) {
    std::ifstream in(*platform::machine::resolveWindowsPath(windowsPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Runs one action as the single-action pass; returns NativeResult afterwards (1 at start).
  int run(const std::string& action, const std::vector<std::string>& items) {
    nativeRunState().result = 1;
    TNativeThread thread(action, platform::text::ToCommaText(items));
    thread.Execute(nullptr);
    return nativeRunState().result;
  }
  // The log lines from the first "<action>" line on, without the pass lines.
  std::vector<std::string> actionLines() {
    std::vector<std::string> out;
    for (const auto& line : host.Log())
      if (line.rfind("      <NATIVE", 0) != 0 && line.rfind("      </NATIVE", 0) != 0) out.push_back(line);
    return out;
  }
  std::vector<std::string> undoNames() {
    std::vector<std::string> names;
    for (const auto& e : PendingNativeUndo()) names.push_back(e.action);
    return names;
  }
  std::vector<std::string> multiString(const std::string& key, const std::string& name) {
    long error = 0;
    std::string text;
    if (!RegReadMultiStringValue(platform::machine::HKEY_LOCAL_MACHINE, key, name, error, text)) return {};
    if (!text.empty() && text.back() == '\0') text.pop_back();  // the last item's own terminator
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      items.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return items;
  }

  platform::machine::TestMachine machine;
  testing::TestNativeHost host;
};


}  // namespace actions
