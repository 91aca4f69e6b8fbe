// Two goals of the business objects, each against a reference tool on the same input, timed in the same
// iteration so that both see the machine's load:
// - ConvertRSXMLToXLS of 100,000 rows (parse and conversion) against xsltproc with a stylesheet that writes the
//   same bytes (vs_xsltproc, goal at most 1.5; the bytes are compared once);
// - ImportFile of a 10,000-line export in a COM+ transaction against sqlite3 .import of the same CSV
//   (vs_sqlite3_import; goal: processor time at most 2 times). On a loaded machine the wall-clock times of both swing widely, so the
//   processor times are printed as well (ours: this process; sqlite3: the shell and sqlite3 it runs), with their
//   ratio cpu_vs_sqlite3_import.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "businessobjects/mod_xml_conversions.h"
#include "businessobjects/tessaly_bo_interfaces.h"
#include "dataobjects/fixture_database.h"
#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/class_registry.h"
#include "platform/com/object_context.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/webplatform/user_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User and system processor seconds of this process (RUSAGE_SELF) or of its waited-for children, or the user
// seconds alone.
double processorSeconds(int who, bool userOnly = false) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + (userOnly ? 0 : s(u.ru_stime));
}

struct Machine {
  platform::machine::TestMachine machine;
  fs::path server = machine.root() / "sqlservers" / "local";
  std::string manager;
  Machine() {
    dataobjects::fixture::CreateDatabase(server);
    dataobjects::fixture::ConfigureApplications(server, machine.root() / "config");
    const std::string cs = "Provider=SQLOLEDB;Data Source=" + server.string() + ";Initial Catalog=vessik;";
    platform::webplatform::UserStore::createDatabases(cs);
    dataobjects::contract::WriteApplicationValue("UserServices", "CNString", dataobjects::EncryptionFunction(cs));
    platform::webplatform::UserStore store(cs);
    platform::webplatform::addFixtureDirectory(store);
    manager = store.newSession(store.findUser("manager")->id);
    for (const char* library : {"Tessaly_DO.so", "Tessaly_BO.so", "UserServicesBO.so", "VessikWebServicesBO.so"})
      platform::com::registerServerLibrary(std::string(QEL_BIN_DIR) + "/" + library);
    fs::create_directories(*platform::machine::resolveWindowsPath("C:\\Imports"));
    dataobjects::contract::WriteApplicationValue("Tessaly", "ImportFolder", "C:\\Imports");
  }
};

// Made once and never destroyed (see dataobjects' benchmark); its folder goes at exit.
Machine& machine() {
  static Machine* m = [] {
    auto* made = new Machine;
    static fs::path root = made->machine.root();
    std::atexit([] { std::error_code ignored; fs::remove_all(root, ignored); });
    return made;
  }();
  return *m;
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
std::string read(const fs::path& file) {
  std::ostringstream s;
  s << std::ifstream(file, std::ios::binary).rdbuf();
  return s.str();
}

constexpr const char* kColumns[] = {"SoldierID", "SSN", "LastName", "FirstName", "Grade", "UPC", "PMOS", "DMOS"};

std::string rowsetText(int rows) {
  std::string text =
      "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
      "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><s:Schema id=\"RowsetSchema\">"
      "<s:ElementType name=\"row\" content=\"eltOnly\">";
  for (const char* c : kColumns) text += std::string("<s:AttributeType name=\"") + c + "\"/>";
  text += "</s:ElementType></s:Schema><rs:data>";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += "<z:row SoldierID=\"" + n + "\" SSN=\"9" + std::string(8 - std::min<size_t>(8, n.size()), '0') + n +
            "\" LastName=\"Last" + n + "\" FirstName=\"First" + std::to_string(i % 97) + "\" Grade=\"SPC\" UPC=\"W1AAA1\"" +
            (i % 5 ? " PMOS=\"11B\"" : "") + " DMOS=\"68W\"/>";
  }
  return text + "</rs:data></xml>";
}

// Writes the spreadsheet bytes: header, one row per z:row, CR LF line ends, the cell of a missing attribute empty.
constexpr const char* kStylesheet = R"XSL(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
  xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
<xsl:output method="text" encoding="UTF-8"/>
<xsl:variable name="columns" select="/xml/s:Schema/s:ElementType/s:AttributeType/@name"/>
<xsl:template match="/">
<xsl:text>&lt;table&gt;&#13;&#10;&lt;tr&gt;&#13;&#10;</xsl:text>
<xsl:for-each select="$columns"><xsl:text>&lt;td&gt;&lt;b&gt;&lt;u&gt;</xsl:text><xsl:value-of select="."/><xsl:text>&lt;/u&gt;&lt;/b&gt;&lt;/td&gt;&#13;&#10;</xsl:text></xsl:for-each>
<xsl:text>&lt;/tr&gt;</xsl:text>
<xsl:for-each select="/xml/rs:data/z:row"><xsl:variable name="row" select="."/><xsl:text>&lt;tr&gt;</xsl:text>
<xsl:for-each select="$columns"><xsl:variable name="c" select="string(.)"/><xsl:text>&lt;td valign="top" nowrap&gt;</xsl:text><xsl:value-of select="$row/@*[name() = $c]"/><xsl:text>&lt;/td&gt;&#13;&#10;</xsl:text></xsl:for-each>
<xsl:text>&lt;/tr&gt;&#13;&#10;</xsl:text></xsl:for-each>
<xsl:text>&lt;/table&gt;</xsl:text>
</xsl:template>
</xsl:stylesheet>
)XSL";

void BM_ConvertRSXMLToXLS(benchmark::State& state) {
  const fs::path folder = machine().machine.root();
  const std::string text = rowsetText(100000);
  write(folder / "rs.xml", text);
  write(folder / "xls.xsl", kStylesheet);
  const std::string command =
      "xsltproc '" + (folder / "xls.xsl").string() + "' '" + (folder / "rs.xml").string() + "' > '" +
      (folder / "ref.xls").string() + "'";
  double best = 1e9, reference = 1e9;
  std::string ours;
  for (auto _ : state) {
    auto start = Clock::now();
    ours = businessobjects::modXML::ConvertRSXMLToXLS(dataobjects::modXML::CreateXMLDoc(text));
    best = std::min(best, seconds(start));
    state.PauseTiming();
    start = Clock::now();
    if (std::system(command.c_str()) == 0) reference = std::min(reference, seconds(start));
    state.ResumeTiming();
  }
  state.counters["same_bytes"] = read(folder / "ref.xls") == ours ? 1 : 0;
  state.counters["ours_ms"] = best * 1000;
  state.counters["xsltproc_ms"] = reference * 1000;
  if (reference < 1e9) state.counters["vs_xsltproc"] = best / reference;
}
BENCHMARK(BM_ConvertRSXMLToXLS)->Unit(benchmark::kMillisecond)->Iterations(5);

// An export of 100,000 columns (a header and one record) read into rows, against splitting its two lines alone
// (vs_split: a reading in one pass over the line stays a small multiple of it; a search of the row for each
// name made it grow with the square of the columns).
void BM_ReadCSVRowsOfManyColumns(benchmark::State& state) {
  std::string header = "No", record = "1";
  for (int i = 1; i < 100000; ++i) {
    header += ",Column" + std::to_string(i);
    record += "," + std::to_string(i);
  }
  const std::string csv = header + "\r\n" + record;
  double ours = 0, split = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const auto table = businessobjects::modXML::ReadCSVRows(csv);
    ours += seconds(start);
    benchmark::DoNotOptimize(table.rows.size());
    start = Clock::now();
    benchmark::DoNotOptimize(businessobjects::modXML::SplitCSVLine(header).size() +
                             businessobjects::modXML::SplitCSVLine(record).size());
    split += seconds(start);
  }
  state.counters["vs_split"] = ours / split;
}
BENCHMARK(BM_ReadCSVRowsOfManyColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportFile(benchmark::State& state) {
  Machine& m = machine();
  const fs::path imports = *platform::machine::resolveWindowsPath("C:\\Imports");
  std::string csv = "No,SSN,Name,UPC,Course,Class,Start Date,End Date,Status,Remarks\r\n";
  for (int i = 1; i <= 10000; ++i)
    csv += std::to_string(i) + ",9" + std::to_string(10000000 + i) + ",SOLDIER " + std::to_string(i) +
           ",W1AAA1,081-68W10,00" + std::to_string(i % 9) + ",2027-01-05,2027-03-01,Reserved,Row " + std::to_string(i) +
           "\r\n";
  const std::string file = "ATRRS Reservations\r\nRun date 12/27/2026\r\n" + csv;
  write(imports / "bench.csv", file);
  write(m.machine.root() / "plain.csv", csv);
  const fs::path refDb = m.machine.root() / "reference.db";
  double best = 1e9, reference = 1e9, bestCpu = 1e9, referenceCpu = 1e9, bestUser = 1e9, referenceUser = 1e9;
  for (auto _ : state) {
    auto start = Clock::now();
    double cpu = processorSeconds(RUSAGE_SELF);
    double user = processorSeconds(RUSAGE_SELF, true);
    {
      auto root = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
      platform::com::ContextCall scope(root);
      auto tx = platform::com::query<businessobjects::ITessalyBOTx>(root->CreateInstance(businessobjects::kTessalyBOTxProgId));
      benchmark::DoNotOptimize(tx->ImportFile(m.manager, "C:\\Imports\\bench.csv", "ATRRSReservations"));
      root->SetComplete();
    }
    best = std::min(best, seconds(start));
    bestCpu = std::min(bestCpu, processorSeconds(RUSAGE_SELF) - cpu);
    bestUser = std::min(bestUser, processorSeconds(RUSAGE_SELF, true) - user);
    state.PauseTiming();
    fs::remove(refDb);
    const std::string command = "sqlite3 '" + refDb.string() + "' '.import --csv " + (m.machine.root() / "plain.csv").string() +
                                " ATRRSReservations'";
    start = Clock::now();
    cpu = processorSeconds(RUSAGE_CHILDREN);
    user = processorSeconds(RUSAGE_CHILDREN, true);
    if (std::system(command.c_str()) == 0) {
      reference = std::min(reference, seconds(start));
      referenceCpu = std::min(referenceCpu, processorSeconds(RUSAGE_CHILDREN) - cpu);
      referenceUser = std::min(referenceUser, processorSeconds(RUSAGE_CHILDREN, true) - user);
    }
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = best * 1000;
  state.counters["sqlite3_import_ms"] = reference * 1000;
  if (reference < 1e9) state.counters["vs_sqlite3_import"] = best / reference;
  state.counters["ours_cpu_ms"] = bestCpu * 1000;
  if (referenceCpu < 1e9) {
    state.counters["sqlite3_import_cpu_ms"] = referenceCpu * 1000;
    state.counters["cpu_vs_sqlite3_import"] = bestCpu / referenceCpu;
    state.counters["ours_user_ms"] = bestUser * 1000;
    state.counters["sqlite3_import_user_ms"] = referenceUser * 1000;
  }
}
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
