// What a repeated Open costs: open, one query, close, against a server folder whose login checks a password
// hash, with the pool (the default) and without it ("OLE DB Services=-2", every Open a new session and login).
// With $QEL_TEST_TMP/db-postgres-password holding the test server's port and password (the CTest fixture
// platform_db_postgres_password, left running), the same against PostgreSQL with scram-sha-256 logins.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/connection.h"
#include "platform/db/sql_logins.h"
#include "platform/machine/test_support.h"

namespace platform::db {
namespace {

namespace fs = std::filesystem;

const std::string& sqliteServer() {
  static const std::string cs = [] {
    static auto* machine = new platform::machine::TestMachine;  // kept to the end of the process
    const fs::path folder = machine->root() / "sqlservers" / "bench";
    fs::create_directories(folder);
    createSqlLogin(folder.string(), "sa", "Bench-Pw1");
    const std::string text = "Provider=SQLOLEDB;Data Source=" + folder.string() + ";User ID=sa;Password=Bench-Pw1;";
    Connection cn;
    cn.Open(text);
    cn.Execute("create table Units (UPC varchar(6) primary key, Name varchar(40));"
               "insert into Units values ('W1AAA1', 'Alpha'), ('W1AAB1', 'Bravo')");
    return text;
  }();
  return cs;
}

// The fixture server's connection string, or "" when it is not running.
std::string postgresServer() {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : "/nonexistent") / "db-postgres-password";
  int port = 0;
  std::string password;
  std::ifstream(dir / "port") >> port;
  std::ifstream(dir / "password") >> password;
  if (!port || password.empty()) return {};
  return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
         ";Database=postgres;User ID=postgres;Password=" + password + ";";
}

void openQueryClose(benchmark::State& state, const std::string& base) {
  const std::string cs = base + (state.range(0) ? "" : "OLE DB Services=-2;");
  for (auto _ : state) {
    Connection cn;
    cn.Open(cs);
    benchmark::DoNotOptimize(cn.Execute("select count(*) from (select 1 union all select 2) x")->Fields(0).GetValue());
    cn.Close();
  }
}

void BM_OpenQueryClose_SQLite(benchmark::State& state) {
  const uint64_t hashes = sqlLoginHashChecks();
  openQueryClose(state, sqliteServer());
  state.counters["hashes_per_open"] =
      static_cast<double>(sqlLoginHashChecks() - hashes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenQueryClose_SQLite)->ArgName("pooled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenQueryClose_PostgreSQL(benchmark::State& state) {
  const std::string cs = postgresServer();
  if (cs.empty()) {
    state.SkipWithError("no PostgreSQL test server (start the fixture platform_db_postgres_password)");
    return;
  }
  openQueryClose(state, cs);
}
BENCHMARK(BM_OpenQueryClose_PostgreSQL)->ArgName("pooled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform::db
