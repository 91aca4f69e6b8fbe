// Builds setup programs from script sources with the real qelstub and runs them in a private machine root.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/archive/archive_test_support.h"
#include "platform/machine/process.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"
#include "setup/appended_data.h"
#include "tools/qelc/qel_compiler.h"

namespace scenarios {

namespace fs = std::filesystem;

// How often `what` occurs in a program's output (overlapping occurrences count).
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// How many lines of a log are exactly `line`.
inline int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}
namespace pm = platform::machine;

struct RunResult {
  int exit_code = -1;
  std::string stderr_text;
};

class SetupScenario : public ::testing::Test {
 protected:
  static constexpr const char* kSetupFolder = "C:\\Setup\\";
  static constexpr const char* kProgram = "C:\\Setup\\setup.exe";

  void SetUp() override {
    setup_dir_ = Host(kSetupFolder);
    fs::create_directories(setup_dir_);
    temp_dir_ = Host(pm::GetTempPath());
    stderr_file_ = setup_dir_ / "stderr.txt";
  }

  static fs::path Host(const std::string& windows_path) { return *pm::resolveWindowsPath(windows_path); }

  // setup.exe: qelstub with the compiled source appended (no payload when `source` is empty).
  void BuildSetup(const std::string& source) {
    const std::string engine = std::string(QEL_BIN_DIR) + "/qelstub";
    const std::string target = (setup_dir_ / "setup.exe").string();
    if (source.empty()) {
      fs::copy_file(engine, target, fs::copy_options::overwrite_existing);
      return;
    }
    qelc::CompileOptions options;
    options.source_name = "C:\\Source\\setup.qel";
    setup::WriteProgramWithPayload(engine, qelc::CompileToPayload(source, options), target);
  }
  void BuildSetupWithRawPayload(const std::string& payload) {
    setup::WriteProgramWithPayload(std::string(QEL_BIN_DIR) + "/qelstub", payload, (setup_dir_ / "setup.exe").string());
  }

  // setup.res: a 7z archive of the given files (name, content), made with the 7-Zip program.
  void BuildResources(const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path staging = setup_dir_ / "staging";
    fs::create_directories(staging);
    std::vector<std::string> args{"a", "-bd", "-y", (setup_dir_ / "setup.res").string()};
    for (const auto& [name, content] : files) {
      std::ofstream(staging / name) << content;
      args.push_back(name);
    }
    ASSERT_EQ(platform::archive::testing::Run7zz(args, staging), 0);
    fs::remove_all(staging);
  }

  // A native-engine setup: setup.exe of `source`, its resources and qel.lib, and the data folder with the
  // product's marker and the two files app.exe ("program") and notes.txt ("notes").
  void PrepareNativeSetup(const std::string& source, const std::string& product) {
    BuildSetup(source);
    BuildResources({{"readme.txt", "support"}});
    fs::copy_file(std::string(QEL_BIN_DIR) + "/qel.lib", setup_dir_ / "qel.lib");
    fs::create_directories(setup_dir_ / "data");
    std::ofstream(setup_dir_ / "data" / product);
    std::ofstream(setup_dir_ / "data" / "app.exe") << "program";
    std::ofstream(setup_dir_ / "data" / "notes.txt") << "notes";
  }

  // `environment`: NAME=VALUE entries the setup gets besides the test's own.
  RunResult Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    pm::LaunchOptions options;
    options.stderrFile = stderr_file_;
    options.addEnvironment = environment;
    auto process = pm::Process::start(kProgram, arguments, options);
    RunResult result;
    if (!process) return result;
    process->wait(pm::kInfinite);
    result.exit_code = static_cast<int>(process->exitCode());
    std::ifstream in(stderr_file_);
    std::stringstream text;
    text << in.rdbuf();
    result.stderr_text = text.str();
    return result;
  }

  // The lines of a UTF-16LE log of the machine.
  std::vector<std::string> ReadLog(const std::string& windows_path) {
    std::ifstream in(Host(windows_path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8)));
    std::vector<std::string> lines;
    std::string text = platform::text::Utf16ToUtf8(wide);
    for (std::size_t pos = 0; pos < text.size();) {
      const auto end = text.find("\r\n", pos);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }

  // The value that a state file written by "Save Feature Selections" holds for a persisted variable.
  static std::string StateVariable(const fs::path& state_file, const std::string& name) {
    std::ifstream in(state_file);
    std::string line;
    auto next = [&in, &line] {
      if (!std::getline(in, line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    };
    while (next())
      if (line == name) return next() ? line : std::string();
    return {};
  }

  std::vector<std::string> SupportFolders() {
    std::vector<std::string> names;
    if (!fs::exists(temp_dir_)) return names;
    for (const auto& entry : fs::directory_iterator(temp_dir_))
      if (entry.is_directory() && entry.path().filename().string().rfind("qel", 0) == 0)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  pm::TestMachine machine_;
  fs::path setup_dir_, temp_dir_;
  fs::path stderr_file_;  // where a run's standard error goes (a test of a full disk puts it elsewhere)
};

}  // namespace scenarios
