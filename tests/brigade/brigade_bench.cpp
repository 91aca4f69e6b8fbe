// The application tier at three sizes (the argument: 1, 10 or 50 battalions of 500 soldiers), called as the web
// pages call it: the facade Tessaly_BO.TessalyBO created by its ProgID for each call, and the report class for a
// report. Each iteration times the call and then the plain query that fetches the same rows (SQLite's own API on
// an open connection: prepare, bind, step through every row and read every column), so both see the machine's
// load; the best of each is printed with its ratio x_plain. The sizes share one machine root, each with its own
// server folder (application database and the web platform's store), switched by the registry values that point
// the applications at them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "businessobjects/tessaly_bo_interfaces.h"
#include "dataobjects/fixture_database.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/activation.h"
#include "platform/db/sql_logins.h"
#include "platform/com/class_registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/webplatform/user_store.h"
#include "platform/xml/dom.h"
#include "reports/reports_interfaces.h"
#include "tests/brigade/brigade.h"

namespace {

namespace fs = std::filesystem;
namespace contract = dataobjects::contract;
using Clock = std::chrono::steady_clock;
using Binds = std::map<std::string, std::optional<std::string>, std::less<>>;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr const char* kTop = "W1AA00";
// The server's login, as `machine sqlserver create` gives every server one and the installed applications log
// in with it: each physical connection checks its password hash.
constexpr const char* kLogin = "sa";
constexpr const char* kPassword = "Brigade-Pw1";
constexpr const char* kLink = "http://tessaly.local/Soldier.asp?SoldierID=";

// The statements of a command of the SQLite catalog: its Text, or its Statement elements in order.
std::vector<std::string> catalogStatements(std::string_view command) {
  static const platform::xml::Document catalog = [] {
    platform::xml::Document doc = platform::xml::Document::create();
    if (!doc.load((dataobjects::fixture::SqlFolder() / "catalog.xml").string()))
      throw std::runtime_error("the SQLite catalog does not load");
    return doc;
  }();
  platform::xml::Node node =
      catalog.selectSingleNode("SQLCatalog/Command[@Name=" + platform::xml::xpathLiteral(command) + "]");
  if (!node) throw std::runtime_error("no catalog command " + std::string(command));
  std::vector<std::string> out;
  for (const platform::xml::Node& part : node.selectNodes("Text | Statement")) out.push_back(part.text());
  return out;
}

struct Plain {
  size_t rows = 0;
  size_t bytes = 0;
};

// Runs the statements on `db` and reads every value of every row.
Plain plainQuery(sqlite3* db, const std::vector<std::string>& statements, const Binds& binds) {
  Plain out;
  for (const std::string& sql : statements) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("plain query: ") + sqlite3_errmsg(db));
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
      const char* name = sqlite3_bind_parameter_name(st, i);
      auto it = name ? binds.find(std::string_view(name + 1)) : binds.end();
      if (it != binds.end() && it->second) sqlite3_bind_text(st, i, it->second->c_str(), -1, SQLITE_TRANSIENT);
    }
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      ++out.rows;
      for (int c = 0; c < columns; ++c) {
        sqlite3_column_text(st, c);
        out.bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
      }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("plain query: ") + sqlite3_errmsg(db));
  }
  return out;
}

struct Size {
  int battalions = 0;
  fs::path server;
  std::string userStore;  // connection string of the web platform's store
  std::string session;    // admin's (brigade W1AA00, role Admin)
  sqlite3* db = nullptr;  // the plain queries' connection
  double growSeconds = 0;
};

class Brigade {
 public:
  static Brigade& instance() {
    // Made once and never destroyed (the server libraries stay loaded); the folder goes at exit.
    static Brigade* b = [] {
      auto* made = new Brigade;
      static fs::path root = made->machine_.root();
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
      });
      return made;
    }();
    return *b;
  }

  // The size, made on first use, with the applications pointed at it.
  Size& use(int battalions) {
    Size& s = sizes_[battalions];
    if (!s.db) make(s, battalions);
    for (std::string_view app : {contract::kTessaly, contract::kTessalySidpers}) {
      contract::WriteApplicationValue(app, contract::kDbServer, s.server.string());
      contract::WriteApplicationValue(app, contract::kDbLogin, kLogin);
      contract::WriteApplicationValue(app, contract::kDbPassword, kPassword);
    }
    contract::WriteApplicationValue(contract::kUserServices, contract::kCnString,
                                    dataobjects::EncryptionFunction(s.userStore));
    return s;
  }

  const fs::path& root() const { return machine_.root(); }

 private:
  Brigade() {
    for (const char* library :
         {"Tessaly_DO.so", "Tessaly_BO.so", "UserServicesBO.so", "VessikWebServicesBO.so", "Tessaly_Reports.so"})
      if (platform::com::registerServerLibrary(std::string(QEL_BIN_DIR) + "/" + library) != 0)
        throw std::runtime_error(std::string("cannot register ") + library);
    fs::create_directories(*platform::machine::resolveWindowsPath("C:\\Temp"));
  }

  void make(Size& s, int battalions) {
    s.battalions = battalions;
    s.server = machine_.root() / "sqlservers" / ("brigade" + std::to_string(battalions));
    const auto start = Clock::now();
    dataobjects::fixture::CreateDatabase(s.server);
    brigade::GrowDatabase(s.server, battalions);
    s.userStore = "Provider=SQLOLEDB;Data Source=" + s.server.string() + ";Initial Catalog=vessik;";
    platform::webplatform::UserStore::createDatabases(s.userStore);
    platform::webplatform::UserStore store(s.userStore);
    platform::webplatform::addFixtureDirectory(store);
    brigade::GrowOrganisations(s.userStore, battalions);
    s.growSeconds = seconds(start);
    s.session = store.newSession(store.findUser("admin")->id);
    platform::db::createSqlLogin(s.server.string(), kLogin, kPassword);
    s.userStore += std::string("User ID=") + kLogin + ";Password=" + kPassword + ";";
    if (!configured_) {
      dataobjects::fixture::ConfigureApplications(s.server, machine_.root() / "config");
      configured_ = true;
    }
    if (sqlite3_open_v2((s.server / "tessaly.db").c_str(), &s.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the brigade database");
  }

  platform::machine::TestMachine machine_;
  std::map<int, Size> sizes_;
  bool configured_ = false;
};

platform::com::ComPtr<businessobjects::ITessalyBO> facade() {
  return platform::com::CreateObjectAs<businessobjects::ITessalyBO>(businessobjects::kTessalyBOProgId);
}

// With BRIGADE_ANSWERS=DIR in the environment, each benchmark's answer goes to DIR/<benchmark>.xml once, so
// that the answers of two builds can be compared byte for byte.
void keepAnswer(const char* call, const benchmark::State& state, const std::string& text) {
  const char* folder = std::getenv("BRIGADE_ANSWERS");
  if (!folder || !*folder) return;
  fs::create_directories(folder);
  std::ofstream(fs::path(folder) / (std::string(call) + "_" + std::to_string(state.range(0)) + ".xml"),
                std::ios::binary)
      << text;
}

// Times `call` (the page's call) and `plain` in each iteration; prints the best of both and their ratio.
template <class Call>
void measure(benchmark::State& state, const char* name, Size& size, Call&& call, const std::vector<std::string>& statements,
             const Binds& binds) {
  double best = 1e9, plainBest = 1e9;
  size_t answer = 0;
  Plain plain;
  for (auto _ : state) {
    auto start = Clock::now();
    std::string text = call();
    best = std::min(best, seconds(start));
    answer = text.size();
    state.PauseTiming();
    keepAnswer(name, state, text);
    start = Clock::now();
    plain = plainQuery(size.db, statements, binds);
    plainBest = std::min(plainBest, seconds(start));
    state.ResumeTiming();
  }
  state.counters["ms"] = best * 1000;
  state.counters["plain_ms"] = plainBest * 1000;
  state.counters["x_plain"] = best / plainBest;
  state.counters["answer_KB"] = static_cast<double>(answer) / 1024;
  state.counters["rows"] = static_cast<double>(plain.rows);
  state.counters["grow_s"] = size.growSeconds;
}

const std::string kCompany = brigade::CompanyUpc(1, 1);

void BM_NonMOSQForUnit_Top(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  measure(state, "NonMOSQForUnit_Top", s, [&] { return facade()->NonMOSQForUnit(s.session, kTop, "A"); },
          catalogStatements("NonMOSQSEL"), {{"UPC", kTop}, {"MPC", "A"}});
}

void BM_NonMOSQForUnit_Company(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  measure(state, "NonMOSQForUnit_Company", s, [&] { return facade()->NonMOSQForUnit(s.session, kCompany, "A"); },
          catalogStatements("NonMOSQSEL"), {{"UPC", kCompany}, {"MPC", "A"}});
}

void BM_NonMOSQSummaryForUnit_Company(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  measure(
      state, "NonMOSQSummaryForUnit_Company", s,
      [&] { return facade()->NonMOSQSummaryForUnit(s.session, kCompany, "A"); }, catalogStatements("NonMOSQStatistics"),
      {{"UPC", kCompany}, {"MPC", "A"}});
}

void BM_ActionPlansByOrg_Top(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  measure(state, "ActionPlansByOrg_Top", s, [&] { return facade()->ActionPlansByOrg(s.session, kTop, "A", false); },
          catalogStatements("TrainingPlansSEL"), {{"UPC", kTop}, {"MPC", "A"}, {"Login", "admin"}});
}

void BM_ATRRSForUnit_Top(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  measure(state, "ATRRSForUnit_Top", s, [&] { return facade()->ATRRSForUnit(s.session, kTop, "A"); },
          catalogStatements("ATRRSSEL"), {{"UPC", kTop}, {"MPC", "A"}});
}

// The waiting rows, then the PARs and orders of their soldiers as one join each.
void BM_ATRRSMOSList(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  std::vector<std::string> statements = catalogStatements("ATRRSQualifiedSEL");
  statements.push_back(
      "select p.PARID, p.SSN_SM, p.PARTypeID, t.Description as PARType, p.Authority, p.Remarks, p.KeepAtState, "
      "p.MOSFrom, p.MOSTo, p.EffectiveDate, p.CreatedBy, p.CreatedDate from PARs p join PARTypes t on t.PARTypeID = "
      "p.PARTypeID where p.SSN_SM in (select SSN from ATRRSQualified where PARCreated = false) order by p.SSN_SM, p.PARID");
  statements.push_back(
      "select o.OrderID, o.SSN_SM, o.OrderNumber, o.OrderDate, o.OrderType, o.MOS, o.Remarks from MILPOOrders o "
      "where o.SSN_SM in (select SSN from ATRRSQualified where PARCreated = false) order by o.SSN_SM, o.OrderDate, "
      "o.OrderID");
  measure(state, "ATRRSMOSList", s, [&] { return facade()->ATRRSMOSList(s.session); }, statements, {{"Login", "admin"}});
}

// The page count of a PDF, from pdfinfo (0 when it cannot be read).
int pages(const fs::path& pdf) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("pdfinfo '" + pdf.string() + "' 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return 0;
  char line[512];
  while (std::fgets(line, sizeof line, p.get()))
    if (std::string_view(line).starts_with("Pages:")) return std::atoi(line + 6);
  return 0;
}

// The action-plan detail report of the brigade's tree (with the link base a report page adds).
void BM_ActionPlanDetailReport(benchmark::State& state) {
  Size& s = Brigade::instance().use(static_cast<int>(state.range(0)));
  std::string input = facade()->ActionPlansByOrg(s.session, kTop, "A", false);
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
  input.insert(input.rfind("</"), std::string("<URL>") + kLink + "</URL>");
  auto reports = platform::com::CreateObjectAs<reports::IReports>(reports::kReportsProgId);
  double best = 1e9;
  int count = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::string pdf = reports->RunReport("ACTIONPLANDETAIL", "C:\\Temp", input, "C:\\Temp\\brigade.log");
    best = std::min(best, seconds(start));
    state.PauseTiming();
    if (!count) count = pages(*platform::machine::resolveWindowsPath(pdf));
    reports->KillTempReport(pdf);
    state.ResumeTiming();
  }
  state.counters["ms"] = best * 1000;
  state.counters["pages"] = count;
  if (count) state.counters["ms_per_page"] = best * 1000 / count;
  state.counters["input_KB"] = static_cast<double>(input.size()) / 1024;
}

// Growing a size from nothing: the fixture database, the battalions' rows and the organisations.
void BM_GrowBrigade(benchmark::State& state) {
  const int battalions = static_cast<int>(state.range(0));
  Brigade& b = Brigade::instance();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path server = b.root() / "sqlservers" / ("grow" + std::to_string(battalions) + "_" + std::to_string(round++));
    state.ResumeTiming();
    dataobjects::fixture::CreateDatabase(server);
    brigade::GrowDatabase(server, battalions);
    const std::string cs = "Provider=SQLOLEDB;Data Source=" + server.string() + ";Initial Catalog=vessik;";
    platform::webplatform::UserStore::createDatabases(cs);
    brigade::GrowOrganisations(cs, battalions);
    state.PauseTiming();
    fs::remove_all(server);
    state.ResumeTiming();
  }
}

#define BRIGADE_SIZES Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GrowBrigade)->BRIGADE_SIZES->Iterations(1);
BENCHMARK(BM_NonMOSQForUnit_Top)->BRIGADE_SIZES->Iterations(3);
BENCHMARK(BM_NonMOSQForUnit_Company)->BRIGADE_SIZES->Iterations(5);
BENCHMARK(BM_NonMOSQSummaryForUnit_Company)->BRIGADE_SIZES->Iterations(5);
BENCHMARK(BM_ActionPlansByOrg_Top)->BRIGADE_SIZES->Iterations(3);
BENCHMARK(BM_ATRRSForUnit_Top)->BRIGADE_SIZES->Iterations(3);
BENCHMARK(BM_ATRRSMOSList)->BRIGADE_SIZES->Iterations(3);
BENCHMARK(BM_ActionPlanDetailReport)->BRIGADE_SIZES->Iterations(2);

}  // namespace
