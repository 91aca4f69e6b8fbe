// A read of 100,000 rows through a catalog command into rowset XML text (what a data-object method returns, by
// LoadAndOpenXML),
// against `sqlite3 -json` running the same SQL on the same database file. The counter vs_sqlite3_json is the
// ratio of the two times (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dataobjects/fixture_database.h"
#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/db/connection.h"
#include "platform/db/rowset_xml.h"
#include "platform/machine/test_support.h"

namespace {

namespace fs = std::filesystem;
using dataobjects::modMTSAppDO::LoadAndOpenXML;

constexpr int kRows = 100000;

struct Data {
  platform::machine::TestMachine machine;
  fs::path server = machine.root() / "server";
  std::string sql;

  Data() {
    dataobjects::fixture::CreateDatabase(server, false);
    dataobjects::fixture::ConfigureApplications(server, machine.root() / "config");
    platform::db::Connection cn;
    cn.Open(dataobjects::modMTSAppDO::ConnectionString("Tessaly"));
    cn.Execute(
        "insert into Units (UPC, MPC, Name) values ('W1AAA1', 'A', 'Alpha Company');"
        "insert into MOS (Code, Title, Family) values ('11B', 'Infantryman', 'Infantry'), ('68W', 'Medic', 'Medical');"
        "insert into NonMOSQStatus values (1, 'Awaiting school');"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(kRows) + ") "
        "insert into Soldiers (SoldierID, SSN, LastName, FirstName, Grade, UPC, MPC, PMOS, DMOS, DutyPosition, ETSDate) "
        "select i, printf('9%08d', i), 'Last' || i, 'First & ' || (i % 97), 'SPC', 'W1AAA1', 'A', '11B', '68W', "
        "'Rifleman', date('2027-01-01', '+' || (i % 900) || ' days') || ' 00:00:00' from n;"
        "insert into NonMOSQ (SoldierID, UPC, StatusID, StatusDate, Remarks) "
        "select SoldierID, UPC, 1, ETSDate, case when SoldierID % 3 = 0 then null else 'Needs school' end "
        "from Soldiers;");
    auto catalog = dataobjects::modMTSAppDO::GetSQLCatalog("Tessaly");
    sql = catalog->Command("NonMOSQSEL")->text;
  }
};

// Made once and never destroyed: a TestMachine destroyed after the main thread's thread-local registry
// connection is gone would crash at exit, so only its folder is removed then.
Data& data() {
  static Data* d = [] {
    auto* made = new Data;
    static fs::path root = made->machine.root();
    std::atexit([] { std::error_code ignored; fs::remove_all(root, ignored); });
    return made;
  }();
  return *d;
}

// One run of `sqlite3 -json` on the same SQL and database file, in seconds (0 when sqlite3 fails).
double sqliteJsonSeconds() {
  const fs::path db = data().server / "tessaly.db";
  const fs::path script = data().machine.root() / "query.sql";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs((data().sql + ";\n").c_str(), f);
    std::fclose(f);
  }
  const std::string command = "sqlite3 -json '" + db.string() + "' < '" + script.string() + "' > /dev/null";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration times our read and then the reference, so that both see the same load on the machine; the
// ratio is of the best time of each.
void BM_CatalogReadToRowsetXml(benchmark::State& state) {
  data();
  double best = 1e9, reference = 1e9;
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string text = LoadAndOpenXML(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ", "");
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    double ref = sqliteJsonSeconds();
    if (ref > 0) reference = std::min(reference, ref);
    state.ResumeTiming();
  }
  state.counters["rows"] = kRows;
  state.counters["xml_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["sqlite3_json_ms"] = reference * 1000;
  state.counters["ours_ms"] = best * 1000;
  if (reference < 1e9) state.counters["vs_sqlite3_json"] = best / reference;
}
BENCHMARK(BM_CatalogReadToRowsetXml)->Unit(benchmark::kMillisecond)->Iterations(7);

// The stages of that read, to see where its time goes.
void BM_StageQuery(benchmark::State& state) {
  data();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        dataobjects::modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ"));
}
BENCHMARK(BM_StageQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StageRowsetText(benchmark::State& state) {
  data();
  auto rs = dataobjects::modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ");
  for (auto _ : state) benchmark::DoNotOptimize(platform::db::toRowsetXml(rs.recordset->CurrentResult()));
}
BENCHMARK(BM_StageRowsetText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StageParse(benchmark::State& state) {
  data();
  auto rs = dataobjects::modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ");
  std::string text = platform::db::toRowsetXml(rs.recordset->CurrentResult());
  for (auto _ : state) {
    auto doc = platform::xml::Document::create();
    benchmark::DoNotOptimize(doc.loadXML(text));
  }
}
BENCHMARK(BM_StageParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StageTextWithoutDocument(benchmark::State& state) {
  data();
  auto rs = dataobjects::modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ");
  for (auto _ : state) benchmark::DoNotOptimize(dataobjects::RowsetText(rs.recordset->CurrentResult()));
}
BENCHMARK(BM_StageTextWithoutDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same read through the document (LoadAndOpen, then its text).
void BM_CatalogReadThroughDocument(benchmark::State& state) {
  data();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        dataobjects::modMTSAppDO::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ", "").xml());
}
BENCHMARK(BM_CatalogReadThroughDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StageSerialise(benchmark::State& state) {
  data();
  auto rs = dataobjects::modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ");
  auto doc = dataobjects::SaveRowset(rs.recordset->CurrentResult());
  for (auto _ : state) benchmark::DoNotOptimize(doc.xml());
}
BENCHMARK(BM_StageSerialise)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
