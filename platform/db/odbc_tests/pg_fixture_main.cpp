// Starts and stops a private PostgreSQL 15 server on the loopback interface for the ODBC tests.
//
//   pg_fixture start DIR   initdb into SERVER/data (trust authentication), start on a free port with its socket
//                          in SERVER/socket, write the port to DIR/port
//   pg_fixture stop DIR    stop that server and remove DIR and SERVER
// SERVER is DIR itself, except when running as root: then the server runs as the "postgres" user, which may
// not reach DIR (a checkout in a 0700 folder such as /root or one mktemp -d made), so SERVER is a private
// folder of that user's under /tmp whose path DIR/server holds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text/usage.h"

namespace fs = std::filesystem;

namespace {

const char* kBin = "/usr/lib/postgresql/15/bin";

// Runs a program without a shell; returns its exit code (-1 when it could not start).
int run(std::vector<std::string> args, bool asPostgres) {
  if (asPostgres && geteuid() == 0) args.insert(args.begin(), {"runuser", "-u", "postgres", "--"});
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(s);
    return -1;
  }
  close(s);
  return ntohs(addr.sin_port);
}

void giveToPostgres(const fs::path& dir) {
  if (geteuid() != 0) return;
  passwd* pw = getpwnam("postgres");
  if (!pw) return;
  for (auto& p : {dir, dir / "socket"}) chown(p.c_str(), pw->pw_uid, pw->pw_gid);
}

// The folder of the server's files that an earlier start recorded (empty when there is none).
fs::path recordedServerFolder(const fs::path& dir) {
  if (geteuid() != 0) return fs::exists(dir / "data") ? dir : fs::path();
  std::ifstream in(dir / "server");
  std::string path;
  std::getline(in, path);
  return path.empty() ? fs::path() : fs::path(path);
}

// A new folder for the server's files: DIR, or as root a 0700 folder under /tmp handed to the postgres user.
fs::path newServerFolder(const fs::path& dir) {
  if (geteuid() != 0) return dir;
  std::string templ = "/tmp/qel-pg.XXXXXX";
  if (!mkdtemp(templ.data())) return {};
  std::ofstream(dir / "server") << templ << "\n";
  return templ;
}

void removeServerFolder(const fs::path& dir) {
  const fs::path server = recordedServerFolder(dir);
  if (!server.empty() && server != dir) fs::remove_all(server);
}

int start(const fs::path& dir) {
  if (!fs::exists(fs::path(kBin) / "pg_ctl") || !fs::exists(fs::path(kBin) / "initdb")) {
    std::cerr << "PostgreSQL 15 server binaries not found in " << kBin
              << " (tools/install-deps installs the postgresql package)\n";
    return 1;
  }
  if (geteuid() == 0 && !getpwnam("postgres")) {
    std::cerr << "running as root, but there is no \"postgres\" user to run the server as\n";
    return 1;
  }
  if (const fs::path old = recordedServerFolder(dir); !old.empty() && fs::exists(old / "data"))
    run({std::string(kBin) + "/pg_ctl", "-D", (old / "data").string(), "-m", "immediate", "stop"}, true);
  removeServerFolder(dir);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path server = newServerFolder(dir);
  if (server.empty()) {
    std::cerr << "cannot make a folder for the server's files under /tmp\n";
    return 1;
  }
  fs::create_directories(server / "socket");
  giveToPostgres(server);
  std::string data = (server / "data").string();
  if (run({std::string(kBin) + "/initdb", "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-sync", "-D", data},
          true) != 0) {
    std::cerr << "initdb failed\n";
    return 1;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = freePort();
    std::string options = "-h 127.0.0.1 -p " + std::to_string(port) + " -k " + (server / "socket").string() +
                          " -c fsync=off";
    // A loaded machine may take longer than pg_ctl's default minute; a timed-out start would leave the server
    // starting while the next attempt tries the same data folder.
    if (run({std::string(kBin) + "/pg_ctl", "-D", data, "-o", options, "-l", (server / "server.log").string(), "-w",
             "-t", "600", "start"},
            true) == 0) {
      std::ofstream(dir / "port") << port << "\n";
      std::cout << "PostgreSQL started on 127.0.0.1:" << port << "\n";
      return 0;
    }
  }
  std::cerr << "pg_ctl start failed; see " << (server / "server.log") << "\n";
  return 1;
}

int stop(const fs::path& dir) {
  int rc = 0;
  const fs::path server = recordedServerFolder(dir);
  if (!server.empty() && fs::exists(server / "data"))
    rc = run({std::string(kBin) + "/pg_ctl", "-D", (server / "data").string(), "-m", "fast", "-w", "-t", "600",
              "stop"},
             true);
  removeServerFolder(dir);
  fs::remove_all(dir);
  return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: platform_db_pg_fixture start|stop DIR\n";
  if (platform::text::AsksForUsage(argc, argv)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::string what = argv[1];
  fs::path dir = fs::absolute(argv[2]);
  if (what == "start") return start(dir);
  if (what == "stop") return stop(dir);
  std::cerr << "usage: pg_fixture start|stop DIR\n";
  return 2;
}
