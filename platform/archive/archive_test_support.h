// Test helpers: scratch folders and 7z archives made with the 7-Zip program.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace platform::archive::testing {

namespace fs = std::filesystem;

// Runs the program args[0] (found on PATH, no shell) with the rest of `args`, its output thrown away; returns its
// exit code (-1 when it could not be started or did not exit).
inline int RunProgram(std::vector<std::string> args, const fs::path& cwd = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs 7zz with `args` (no shell); returns its exit code.
inline int Run7zz(std::vector<std::string> args, const fs::path& cwd = {}) {
  args.insert(args.begin(), "7zz");
  return RunProgram(std::move(args), cwd);
}

inline void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under $QEL_TEST_TMP (or the system's temp folder) for one test.
inline fs::path ScratchDir() {
  const char* base = std::getenv("QEL_TEST_TMP");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / "archive" /
                 (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The set of archives the tests read, made from one small tree.
struct Archives {
  fs::path plain, encrypted, encryptedHeaders, empty, traversal, absolute, outsideLink, corrupt, missing;
};

inline Archives MakeArchives(const fs::path& dir) {
  const fs::path src = dir / "src";
  WriteFile(src / "readme.txt", "hello\n");
  WriteFile(src / "sub" / "data.bin", std::string(5000, 'x'));
  WriteFile(src / "sub" / "deeper" / "caf\xC3\xA9.txt", "unicode name\n");
  Archives a;
  a.plain = dir / "plain.7z";
  a.encrypted = dir / "encrypted.7z";
  a.encryptedHeaders = dir / "headers.7z";
  a.empty = dir / "empty.7z";
  a.traversal = dir / "traversal.7z";
  a.absolute = dir / "absolute.7z";
  a.outsideLink = dir / "link.7z";
  a.corrupt = dir / "corrupt.7z";
  a.missing = dir / "missing.7z";
  EXPECT_EQ(Run7zz({"a", "-t7z", a.plain.string(), "."}, src), 0);
  EXPECT_EQ(Run7zz({"a", "-t7z", "-psecret", a.encrypted.string(), "."}, src), 0);
  EXPECT_EQ(Run7zz({"a", "-t7z", "-psecret", "-mhe=on", a.encryptedHeaders.string(), "."}, src), 0);
  const fs::path emptyDir = dir / "nothing";
  fs::create_directories(emptyDir);
  EXPECT_EQ(Run7zz({"a", "-t7z", a.empty.string(), "."}, emptyDir), 0);
  fs::copy_file(a.plain, a.traversal);
  EXPECT_EQ(Run7zz({"rn", a.traversal.string(), "readme.txt", "../escaped.txt"}), 0);
  fs::copy_file(a.plain, a.absolute);
  EXPECT_EQ(Run7zz({"rn", a.absolute.string(), "readme.txt", (dir / "absolute.txt").string()}), 0);
  const fs::path linkSrc = dir / "linksrc";
  WriteFile(linkSrc / "ok.txt", "ok\n");
  fs::create_directory_symlink("../../..", linkSrc / "up");
  EXPECT_EQ(Run7zz({"a", "-t7z", "-snl", a.outsideLink.string(), "."}, linkSrc), 0);
  // Corrupt: the plain archive with its packed data overwritten.
  std::string bytes = ReadFile(a.plain);
  for (std::size_t i = 40; i < 80 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteFile(a.corrupt, bytes);
  return a;
}

}  // namespace platform::archive::testing
