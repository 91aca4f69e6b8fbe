// The metabase through the ADSI objects: bind + inherited Get, and Put + SetInfo (one transaction).
#include <benchmark/benchmark.h>

#include "platform/com/variant.h"
#include "platform/iis/adsi.h"
#include "platform/machine/test_support.h"

namespace {

namespace iis = platform::iis;

void BM_BindAndInheritedGet(benchmark::State& state) {
  platform::machine::TestMachine machine;
  iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/Root");
  for (auto _ : state) {
    auto root = iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/Root");
    benchmark::DoNotOptimize(root->get("AnonymousUserName"));
  }
}
BENCHMARK(BM_BindAndInheritedGet);

void BM_PutAndSetInfo(benchmark::State& state) {
  platform::machine::TestMachine machine;
  auto site = iis::AdsObject::bind("IIS://LocalHost/W3SVC/1");
  int32_t n = 0;
  for (auto _ : state) {
    site->put("ConnectionTimeout", platform::com::Variant(++n));
    site->setInfo();
  }
}
BENCHMARK(BM_PutAndSetInfo);

}  // namespace
