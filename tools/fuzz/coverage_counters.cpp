// Edge coverage for libFuzzer from GCC's -fsanitize-coverage=trace-pc: each call hashes the caller's address with
// the previous one into a counter that libFuzzer reads from its extra-counters section (the comparisons come from
// trace-cmp, which libFuzzer takes as it is). GCC has no inline counters, and libFuzzer's own trace-pc hook only
// reports that it is unsupported; the fuzz build weakens that hook so this one serves.
#include <cstdint>

namespace {
constexpr uintptr_t kCounters = 1 << 16;
__attribute__((section("__libfuzzer_extra_counters"), used)) uint8_t counters[kCounters];
thread_local uintptr_t previous = 0;
}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
  const uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  ++counters[(pc ^ previous) & (kCounters - 1)];
  previous = pc >> 1;
}

// GCC also traces floating-point comparisons, which libFuzzer has no hooks for: they add nothing.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
