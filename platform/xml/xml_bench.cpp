// Loading, writing and querying a large rowset document, beside libxml2 doing the same work on the same text.
// Each benchmark of the DOM reports `x_libxml2`: the median of its runs' times over libxml2's time for the bare
// operation (xmlReadMemory with the parser options the DOM uses, xmlNodeDump, an XPath query).
// QEL_XML_BENCH_ROWS sets the number of rows (100000 by default, about 27 MB of text).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/xml/dom.h"

namespace {

using platform::xml::Document;

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING;

int rowCount() {
  const char* env = std::getenv("QEL_XML_BENCH_ROWS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 100000;
}

// A rowset text as the database layer writes it: schema, then one z:row per line with ten attributes.
const std::string& rowsetText() {
  static const std::string text = [] {
    const char* columns[] = {"ID", "SSN", "LastName", "FirstName", "Grade", "Unit", "Street", "City", "Born", "Note"};
    std::string out =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
        "\txmlns:z='#RowsetSchema'>\n"
        "<s:Schema id='RowsetSchema'>\n"
        "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n";
    int number = 1;
    for (const char* c : columns) {
      out += "\t\t<s:AttributeType name='" + std::string(c) + "' rs:number='" + std::to_string(number++) +
             "' rs:nullable='true' rs:writeunknown='true'>\n"
             "\t\t\t<s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='50'/>\n\t\t</s:AttributeType>\n";
    }
    out += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    const int rows = rowCount();
    out.reserve(out.size() + static_cast<std::size_t>(rows) * 280);
    for (int i = 0; i < rows; ++i) {
      std::string n = std::to_string(i);
      out += "\t<z:row ID='" + n + "' SSN='" + std::to_string(900000000 + i) + "' LastName='Lastname" + n +
             "' FirstName='Firstname" + n + "' Grade='E" + std::to_string(i % 9 + 1) + "' Unit='Company " +
             std::to_string(i % 40) + ", 2nd Battalion &amp; HQ' Street='" + std::to_string(i % 997 + 1) +
             " North Main Street, Apt. " + n + "' City='M\xC3\xBCnchen-" + std::to_string(i % 13) +
             "' Born='19" + std::to_string(50 + i % 50) + "-0" + std::to_string(i % 9 + 1) +
             "-15T00:00:00' Note='Remarks for row " + n + ": &lt;none&gt; &quot;quoted&quot; and a longer text'/>\n";
    }
    out += "</rs:data>\n</xml>";
    return out;
  }();
  return text;
}

xmlDocPtr libxmlParse() {
  const std::string& text = rowsetText();
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions);
}

void libxmlLoad() { xmlFreeDoc(libxmlParse()); }

void libxmlDump(xmlDocPtr doc) {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlNodeDump(buf, doc, xmlDocGetRootElement(doc), 0, 0);
  benchmark::DoNotOptimize(xmlBufferContent(buf));
  xmlBufferFree(buf);
}

void libxmlSelect(xmlDocPtr doc) {
  xmlXPathContextPtr ctxt = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(ctxt, reinterpret_cast<const xmlChar*>("z"), reinterpret_cast<const xmlChar*>("#RowsetSchema"));
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//z:row"), ctxt);
  benchmark::DoNotOptimize(result->nodesetval->nodeNr);
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctxt);
}

double secondsOf(const std::function<void()>& op) {
  auto start = std::chrono::steady_clock::now();
  op();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `op` as the measured work of `state`, and `reference` (libxml2's bare operation) after each run outside the
// measured time; `x_libxml2` is the median of the runs' ratios (each run of `op` over the reference run beside it),
// and `x_libxml2_total` the time of all runs of `op` over that of all runs of the reference. Running them in turn,
// and taking the median of the pairs, keeps the ratio steady on a busy machine.
void run(benchmark::State& state, const std::function<void()>& reference, const std::function<void()>& op) {
  double ours = 0, theirs = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double mine = secondsOf(op);
    state.PauseTiming();
    const double bare = secondsOf(reference);
    state.ResumeTiming();
    ours += mine;
    theirs += bare;
    if (bare > 0) ratios.push_back(mine / bare);
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    state.counters["x_libxml2"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  }
  if (theirs > 0) state.counters["x_libxml2_total"] = ours / theirs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowsetText().size()));
}

void BM_LoadXML(benchmark::State& state) {
  const std::string& text = rowsetText();
  Document doc = Document::create();
  run(state, libxmlLoad, [&] {
    if (!doc.loadXML(text)) state.SkipWithError("loadXML failed");
  });
}

void BM_Xml(benchmark::State& state) {
  Document doc = Document::create();
  if (!doc.loadXML(rowsetText())) state.SkipWithError("loadXML failed");
  xmlDocPtr bare = libxmlParse();
  run(state, [&] { libxmlDump(bare); }, [&] {
    std::string out = doc.xml();
    benchmark::DoNotOptimize(out.data());
  });
  xmlFreeDoc(bare);
}

void BM_SelectRows(benchmark::State& state) {
  Document doc = Document::create();
  if (!doc.loadXML(rowsetText())) state.SkipWithError("loadXML failed");
  xmlDocPtr bare = libxmlParse();
  run(state, [&] { libxmlSelect(bare); }, [&] {
    auto rows = doc.selectNodes("//z:row");
    if (rows.length() != static_cast<std::size_t>(rowCount())) state.SkipWithError("wrong row count");
  });
  xmlFreeDoc(bare);
}

// The bare libxml2 operations, for their absolute times.
void BM_LibxmlRead(benchmark::State& state) {
  for (auto _ : state) libxmlLoad();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowsetText().size()));
}

void BM_LibxmlNodeDump(benchmark::State& state) {
  xmlDocPtr bare = libxmlParse();
  for (auto _ : state) libxmlDump(bare);
  xmlFreeDoc(bare);
}

void BM_LibxmlXPath(benchmark::State& state) {
  xmlDocPtr bare = libxmlParse();
  for (auto _ : state) libxmlSelect(bare);
  xmlFreeDoc(bare);
}

BENCHMARK(BM_LoadXML)->Unit(benchmark::kMillisecond)->MinTime(8.0)->UseRealTime();
BENCHMARK(BM_Xml)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SelectRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibxmlRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibxmlNodeDump)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibxmlXPath)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
