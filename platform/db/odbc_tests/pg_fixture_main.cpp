// Starts and stops a private PostgreSQL 15 server on the loopback interface for the ODBC tests.
//
//   pg_fixture start DIR [--password]
//                          initdb into SERVER/data (trust authentication; with --password the postgres user's
//                          password is drawn and written to DIR/password (0600), and every login needs it),
//                          start on a free port with its socket in SERVER/socket, write the port to DIR/port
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
  for (auto& p : {dir, dir / "socket", dir / "password"})
    if (fs::exists(p)) chown(p.c_str(), pw->pw_uid, pw->pw_gid);
}

// Writes 24 letters and digits from the kernel's random source to `file` (0600); false when none could be read.
bool writePassword(const fs::path& file) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  constexpr int kSize = sizeof kAlphabet - 1;
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string password;
  while (password.size() < 24) {
    const int c = random.get();
    if (c == EOF) return false;
    if (c < 256 - 256 % kSize) password += kAlphabet[c % kSize];  // every character as likely
  }
  std::ofstream(file) << password << "\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  return true;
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

int start(const fs::path& dir, bool withPassword) {
  if (!fs::exists(fs::path(kBin) / "pg_ctl") || !fs::exists(fs::path(kBin) / "initdb")) {
    // No server to start: no port is written, so the road's PostgreSQL test skips and the driver tests say
    // that they have no server; the fixture itself has nothing to fail at.
    std::cerr << "PostgreSQL 15 server binaries not found in " << kBin
              << " (tools/install-deps installs the postgresql package): the PostgreSQL tests have no server\n";
    fs::remove_all(dir);
    return 0;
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
  // The password for the tests in DIR, and a copy for initdb in the server's folder (removed once read).
  if (withPassword && (!writePassword(dir / "password") ||
                       !fs::copy_file(dir / "password", server / "password", fs::copy_options::overwrite_existing))) {
    std::cerr << "cannot write the password\n";
    return 1;
  }
  giveToPostgres(server);
  std::string data = (server / "data").string();
  std::vector<std::string> initdb = {std::string(kBin) + "/initdb", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                                     "--no-sync", "-D", data};
  if (withPassword) {
    initdb[2] = "scram-sha-256";
    initdb.push_back("--pwfile=" + (server / "password").string());
  }
  const int initialised = run(initdb, true);
  if (server != dir) fs::remove(server / "password");
  if (initialised != 0) {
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
  constexpr char kUsage[] = "usage: platform_db_pg_fixture start DIR [--password] | stop DIR\n";
  if (platform::text::AsksForUsage(argc, argv)) {
    std::cout << kUsage;
    return 0;
  }
  const bool withPassword = argc == 4 && std::string(argv[1]) == "start" && std::string(argv[3]) == "--password";
  if (argc != 3 && !withPassword) {
    std::cerr << kUsage;
    return 2;
  }
  std::string what = argv[1];
  fs::path dir = fs::absolute(argv[2]);
  if (what == "start") return start(dir, withPassword);
  if (what == "stop") return stop(dir);
  std::cerr << "usage: pg_fixture start|stop DIR\n";
  return 2;
}
