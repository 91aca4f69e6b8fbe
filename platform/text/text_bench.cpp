// Throughput of the conversions and comparisons that the engine runs on every statement.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/comma_text.h"

namespace {

std::string SampleAnsi() {
  std::string s;
  for (int i = 0; i < 4096; ++i) s += static_cast<char>(i % 3 == 0 ? 0xE9 : 'a' + i % 26);
  return s;
}

void BM_AnsiToUtf8(benchmark::State& state) {
  const std::string s = SampleAnsi();
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::AnsiToUtf8(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_AnsiToUtf8);

void BM_Utf8ToAnsi(benchmark::State& state) {
  const std::string s = platform::text::AnsiToUtf8(SampleAnsi());
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::Utf8ToAnsi(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Utf8ToAnsi);

void BM_AnsiCompareText(benchmark::State& state) {
  const std::string a = "C:\\Program Files\\Crossmere\\Setup\\caf\xE9-files\\readme.txt";
  std::string b = a;
  b.back() = 'X';
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::AnsiCompareText(a, b));
}
BENCHMARK(BM_AnsiCompareText);

void BM_AnsiSameText(benchmark::State& state) {
  const std::string a = "C:\\Program Files\\Crossmere\\Setup\\caf\xE9-files\\readme.txt";
  const std::string b = platform::text::AnsiUpperCase(a);
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::AnsiSameText(a, b));
}
BENCHMARK(BM_AnsiSameText);

void BM_CommaTextRoundTrip(benchmark::State& state) {
  std::vector<std::string> items;
  for (int i = 0; i < 100; ++i) items.push_back(i % 4 ? "item" + std::to_string(i) : "with blank " + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::FromCommaText(platform::text::ToCommaText(items)));
}
BENCHMARK(BM_CommaTextRoundTrip);

}  // namespace
