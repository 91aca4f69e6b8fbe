// Fetch and write speeds of the SQLite provider: a client-side recordset fetches every row at once, so a read's
// cost is the fetch plus the rowset text.
#include <benchmark/benchmark.h>

#include "platform/db/connection.h"
#include "platform/db/rowset_xml.h"

namespace platform::db {
namespace {

std::shared_ptr<Connection> filled(int rows) {
  auto cn = std::make_shared<Connection>();
  cn->Open("Data Source=:memory:");
  cn->Execute("create table s (id integer primary key, ssn varchar(9), name varchar(40), born datetime, pay decimal)");
  cn->BeginTrans();
  Command insert(cn, "insert into s (ssn, name, born, pay) values (?, ?, ?, ?)");
  auto& ps = insert.GetParameters();
  ps.Append(insert.CreateParameter("", adVarChar, adParamInput, 9));
  ps.Append(insert.CreateParameter("", adVarChar, adParamInput, 40));
  ps.Append(insert.CreateParameter("", adDBTimeStamp, adParamInput));
  ps.Append(insert.CreateParameter("", adNumeric, adParamInput));
  for (int i = 0; i < rows; ++i) {
    ps.Item(0).Value = std::to_string(100000000 + i);
    ps.Item(1).Value = "Soldier " + std::to_string(i);
    ps.Item(2).Value = DateTime{1990, 1 + i % 12, 1 + i % 28, 8, 0, 0, 0};
    ps.Item(3).Value = Decimal{std::to_string(i) + ".25"};
    insert.Execute();
  }
  cn->CommitTrans();
  return cn;
}

void BM_InsertWithParameters(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(filled(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertWithParameters)->Arg(10000);

void BM_FetchRecordset(benchmark::State& state) {
  auto cn = filled(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto rs = cn->Execute("select * from s");
    benchmark::DoNotOptimize(rs->RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchRecordset)->Arg(10000);

void BM_RowsetXml(benchmark::State& state) {
  auto cn = filled(static_cast<int>(state.range(0)));
  auto rs = cn->Execute("select * from s");
  for (auto _ : state) benchmark::DoNotOptimize(toRowsetXml(rs->CurrentResult()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsetXml)->Arg(10000);

}  // namespace
}  // namespace platform::db
