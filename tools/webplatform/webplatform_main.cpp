// webplatform: administration of the web platform stand-in on the current machine root (QEL_MACHINE_ROOT):
// its user database, users, roles, organisations, sessions and configuration values.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine_root.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/db/connection_string.h"
#include "platform/db/server_locator.h"
#include "platform/text/usage.h"
#include "platform/webplatform/user_store.h"
#include "platform/webplatform/web_platform_interfaces.h"

namespace {

namespace fs = std::filesystem;
namespace wp = platform::webplatform;

constexpr const char* kUsage =
    "usage: webplatform init [CONNECTION-STRING]\n"
    "       webplatform user LOGIN [--password PASSWORD] [--unit UPC]\n"
    "       webplatform password LOGIN [PASSWORD]\n"
    "       webplatform role LOGIN APPLICATION ROLE [--remove]\n"
    "       webplatform admin LOGIN\n"
    "       webplatform org UPC NAME [PARENT-UPC]\n"
    "       webplatform session LOGIN [MINUTES]\n"
    "       webplatform config APPLICATION [NAME [VALUE]]\n"
    "       webplatform show\n";

std::optional<std::string> option(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
  return std::nullopt;
}

bool flag(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

int init(const std::vector<std::string>& args) {
  std::string cs = args.size() > 1 ? args[1] : "Provider=SQLOLEDB;Data Source=(local);Initial Catalog=vessik;";
  auto parsed = platform::db::ConnectionString::parse(cs);
  const bool odbc = parsed.has("Driver") || parsed.has("DSN");
  if (!odbc) {
    // A SQLite server named by Data Source is a folder below the servers root: make it.
    const std::string source = parsed.first(platform::db::cs_keys::kServer).value_or("(local)");
    if (!source.empty() && source.find_first_of("/\\:") == std::string::npos) {
      std::string name = source == "(local)" || source == "." || source == "localhost" ? "local" : source;
      fs::create_directories(fs::path(platform::db::serversRoot()) / name);
    }
  }
  wp::UserStore::createDatabases(cs);
  dataobjects::contract::WriteApplicationValue("UserServices", "CNString", dataobjects::EncryptionFunction(cs));
  wp::UserStore store(cs);
  wp::addFixtureDirectory(store);
  std::cout << "web platform ready: " << platform::db::ConnectionString::parse(cs).redacted() << "\n";
  return 0;
}

int run(std::vector<std::string> args) {
  const std::string verb = args[0];
  if (verb == "init" && args.size() <= 2) return init(args);
  wp::UserStore store;
  if (verb == "user") {
    auto password = option(args, "--password");
    auto unit = option(args, "--unit");
    if (args.size() != 2) return -1;
    std::optional<std::string_view> pw;
    if (password) pw = *password;
    int64_t id = store.addUser(args[1], pw, unit.value_or(""));
    std::cout << "user " << args[1] << " (" << id << ")\n";
    return 0;
  }
  if (verb == "password" && (args.size() == 2 || args.size() == 3)) {
    std::optional<std::string_view> pw;
    if (args.size() == 3) pw = args[2];
    store.setPassword(args[1], pw);
    return 0;
  }
  if (verb == "role") {
    const bool remove = flag(args, "--remove");
    if (args.size() != 4) return -1;
    if (remove) store.removeRole(args[1], args[2], args[3]);
    else store.addRole(args[1], args[2], args[3]);
    return 0;
  }
  if (verb == "admin" && args.size() == 2) {
    store.createAdminUser(args[1]);
    return 0;
  }
  if (verb == "org" && (args.size() == 3 || args.size() == 4)) {
    store.addOrganization({args[1], args[2], args.size() == 4 ? args[3] : ""});
    return 0;
  }
  if (verb == "session" && (args.size() == 2 || args.size() == 3)) {
    auto user = store.findUser(args[1]);
    if (!user) throw platform::com::ComError(wp::kNotFound, "No such user: " + args[1]);
    std::chrono::minutes lifetime = wp::kDefaultSessionLifetime;
    if (args.size() == 3) lifetime = std::chrono::minutes(std::stol(args[2]));
    std::cout << store.newSession(user->id, lifetime) << "\n";
    return 0;
  }
  if (verb == "config" && args.size() >= 2 && args.size() <= 4) {
    if (args.size() == 4) {
      store.setConfiguration(args[1], {{args[2], args[3]}});
    } else if (args.size() == 3) {
      std::cout << store.configurationValue(args[1], args[2]) << "\n";
    } else {
      for (const auto& [name, value] : store.configuration(args[1])) std::cout << name << "=" << value << "\n";
    }
    return 0;
  }
  if (verb == "show" && args.size() == 1) {
    for (const wp::Organization& o : store.organizations())
      std::cout << "organization " << o.upc << " \"" << o.name << "\""
                << (o.parentUpc.empty() ? "" : " in " + o.parentUpc) << "\n";
    for (const wp::User& u : store.users()) {
      const wp::User* user = &u;
      std::cout << "user " << user->login << " unit " << user->unit << ":";
      for (const auto& [application, role] : store.rolesOf(user->id)) std::cout << " " << application << "/" << role;
      std::cout << "\n";
    }
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (platform::text::AsksForUsage(args)) {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  // It works on a machine that `machine init` laid out, and never makes one in a missing folder.
  if (const std::string problem = platform::machine::machineRootProblem(platform::machine::machineRoot());
      !problem.empty()) {
    std::cerr << "webplatform: " << problem << "\n";
    return 1;
  }
  try {
    int rc = run(args);
    if (rc < 0) {
      std::cerr << kUsage;
      return 2;
    }
    return rc;
  } catch (const platform::com::ComError& e) {
    std::cerr << "webplatform: error " << e.number() << " (" << e.source() << "): " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "webplatform: " << e.what() << "\n";
    return 1;
  }
}
