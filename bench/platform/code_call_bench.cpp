// The cost of calling generated code: an empty routine (a lone ret) through the trampoline,
// directly and under the fault guard. Goal for the direct call: under 10 ns.
#include <benchmark/benchmark.h>

#include "platform/code_buffer.h"
#include "platform/code_call.h"
#include "platform/fault_guard.h"

namespace {

plat::CodeBuffer EmptyRoutine() {
  plat::CodeBuffer code(1);
  code.Data()[0] = 0xC3;  // ret
  code.Seal();
  return code;
}

void BM_CallEmptyRoutine(benchmark::State& state) {
  plat::CodeBuffer code = EmptyRoutine();
  alignas(16) float data[16] = {};
  std::int64_t sample = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plat::CallCode(code.Entry(), sample++, data));
  }
}
BENCHMARK(BM_CallEmptyRoutine);

void BM_CallEmptyRoutineGuarded(benchmark::State& state) {
  plat::CodeBuffer code = EmptyRoutine();
  alignas(16) float data[16] = {};
  std::int64_t sample = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plat::CallCodeGuarded(code.Entry(), sample++, data));
  }
}
BENCHMARK(BM_CallEmptyRoutineGuarded);

}  // namespace
