// Attaching PAR rows to their soldiers: the index of soldier rows against one path query per soldier (the
// lookup the rows would cost with a query built per SSN).
#include <benchmark/benchmark.h>

#include <string>

#include "dataobjects/server/soldier_documents.h"
#include "dataobjects/shared/mod_xml.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

constexpr const char* kHead =
    "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data>";

std::string ssn(int i) { return std::to_string(900000000 + i); }

Document soldiers(int n) {
  std::string text = kHead;
  for (int i = 0; i < n; ++i) text += "<z:row SSN='" + ssn(i) + "' Name='S" + std::to_string(i) + "'/>";
  return dataobjects::modXML::CreateXMLDoc(text + "</rs:data></xml>");
}

Document pars(int n, int perSoldier) {
  std::string text = kHead;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < perSoldier; ++k) text += "<z:row SSN_SM='" + ssn(i) + "' PAR='" + std::to_string(k) + "'/>";
  return dataobjects::modXML::CreateXMLDoc(text + "</rs:data></xml>");
}

void BM_AttachIndexed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Document source = pars(n, 3);
  for (auto _ : state) {
    state.PauseTiming();
    Document target = soldiers(n);
    state.ResumeTiming();
    dataobjects::soldier::SoldierRows rows(target);
    int label = 0;
    dataobjects::soldier::AttachBySSN(rows, source, "PARs", 118, label);
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_AttachIndexed)->Arg(100)->Arg(1000);

void BM_AttachByQuery(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Document source = pars(n, 3);
  for (auto _ : state) {
    state.PauseTiming();
    Document target = soldiers(n);
    state.ResumeTiming();
    std::string last;
    Node row;
    for (const Node& par : source.selectNodes("xml/rs:data/z:row")) {
      std::string key = par.getAttribute("SSN_SM").value_or("");
      if (key != last) row = target.selectSingleNode("xml/rs:data/z:row[@SSN='" + key + "']"), last = key;
      if (!row) continue;
      Node holder = row.selectSingleNode("PARs");
      if (!holder) holder = row.appendChild(target.createElement("PARs"));
      holder.appendChild(par.cloneNode(true));
    }
  }
}
BENCHMARK(BM_AttachByQuery)->Arg(100)->Arg(1000);

}  // namespace
