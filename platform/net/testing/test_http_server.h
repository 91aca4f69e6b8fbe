// Starts the test HTTP server (http_test_server.py) for one test: a private python3 process on 127.0.0.1 at a
// free port, serving `folder`, logging each request to a file; it ends when this object goes (its standard input
// closes) or after its bounded lifetime.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace platform::net::testing {

class TestHttpServer {
 public:
  TestHttpServer(const std::filesystem::path& folder, const std::filesystem::path& log, int lifetime_seconds = 240)
      : log_(log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string lifetime = std::to_string(lifetime_seconds);
    std::vector<std::string> args = {"/usr/bin/python3", QEL_HTTP_TEST_SERVER, "--folder", folder.string(),
                                     "--log", log.string(), "--lifetime", lifetime};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("python3 could not be started");
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the test HTTP server did not start: " + line);
    port_ = std::stoi(line.substr(5));
  }
  ~TestHttpServer() {
    ::close(stdin_);
    int status = 0;
    if (waitpid(pid_, &status, 0) < 0) kill(pid_, SIGKILL);
  }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request lines logged so far.
  std::vector<std::string> requests() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// The bytes the server's /gen/<size> path sends.
inline std::string GeneratedBytes(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 255);
  return s;
}

}  // namespace platform::net::testing
