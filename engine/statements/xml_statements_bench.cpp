// "Edit XML File" updating one element of a 20 MB configuration file, against xmllint --format loading and
// saving the same file. Each iteration runs both, in turn, on the same input; `x_xmllint` is the statement's time
// over xmllint's (goal: 2 or less). Format 2 (indented) makes the statement load and save twice (the second pass);
// format 0 once. QEL_XML_BENCH_MB sets the file size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace pm = platform::machine;

std::string Configuration(size_t megabytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n  <appSettings>\n";
  for (size_t i = 0; text.size() < megabytes << 20; ++i)
    text += "    <add key=\"setting" + std::to_string(i) + "\" value=\"C:\\Program Files\\Tessaly\\data\\" +
            std::to_string(i * 7919) + "\" />\n";
  text += "    <add key=\"DBServer\" value=\"old\" />\n  </appSettings>\n</configuration>\n";
  return text;
}

void EditAgainstXmllint(benchmark::State& state) {
  const size_t megabytes = std::getenv("QEL_XML_BENCH_MB") ? std::strtoul(std::getenv("QEL_XML_BENCH_MB"), nullptr, 10) : 20;
  pm::TestMachine machine;
  EngineContext context;
  StatementRegistry registry;
  RegisterXmlStatements(registry);
  const std::string config = Configuration(megabytes);
  const std::string file = "C:\\Windows\\Temp\\web.config";
  const auto host = *pm::resolveWindowsPath(file);
  const std::string format = std::to_string(state.range(0));
  double edit = 0, reference = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    std::ofstream(host, std::ios::binary | std::ios::trunc) << config;
    auto start = Clock::now();
    testing::RunStatement(context, registry, "Edit XML File",
                          {file, "utf-8", format, "configuration\\appSettings\\add", "", "\"key,DBServer\",\"value,new\"",
                           "1", "FALSE", "FALSE", "FALSE"});
    edit += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    std::ofstream(host, std::ios::binary | std::ios::trunc) << config;
    const std::string command = "xmllint --format '" + host.string() + "' -o '" + host.string() + ".out'";
    start = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
    reference += std::chrono::duration<double>(Clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["x_xmllint"] = reference > 0 ? edit / reference : 0;
  state.counters["MB"] = double(config.size()) / (1 << 20);
}
BENCHMARK(EditAgainstXmllint)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace engine
