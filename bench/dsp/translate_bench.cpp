// Translation and assembly of a 500-line DSP program (goal: under 20 ms together, so that
// editing code recompiles at typing speed).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "dsp/dsp_translator.h"

namespace {

// One declaration line followed by 500 statement lines, with line k taking lines[k % 10]. Each of
// the ten statements therefore appears 50 times, 501 lines in all.
std::string FiveHundredLines() {
  std::string text = "polyin in0, in1; polyout out0; float a, b, c = 0.5, t[16]; int i, n = 3; double d;\n";
  const char* const lines[] = {
      "a = in0 * 0.5 + in1 * c - b;",
      "b = a > 0.25 ? sin1(a) : cos1(b);",
      "i = (i + n) % 16;",
      "t[i] = t[i] * 0.99 + a;",
      "c = min(max(c, -1), 1) ^ 2;",
      "d = d * 0.999 + a;",
      "out0{0,1} = floor(a * 8) / 8 + exp(b) - ln(abs(c) + 1);",
      "loop(2) { a = a + t[i](1); }",
      "hop(4) { n = n << 1; n = n >> 1; }",
      "out0 = out0 + (a & b) + sqrt(abs(a)) * sign(b);",
  };
  for (int k = 0; k < 500; ++k) text += std::string(lines[k % 10]) + "\n";
  return text;
}

// The translator is built once outside the loop, so only Translate is timed. bytes keeps the size
// of the last translation, which is reported as asm_bytes.
void BM_TranslateFiveHundredLines(benchmark::State& state) {
  const std::string text = FiveHundredLines();
  CDspTranslator translator;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = translator.Translate(text);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["asm_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TranslateFiveHundredLines)->Unit(benchmark::kMillisecond);

// A fresh translator per call also builds the grammar.
void BM_TranslateWithNewTranslator(benchmark::State& state) {
  const std::string text = FiveHundredLines();
  for (auto _ : state) {
    // Constructing the translator inside the loop puts its construction into each timed iteration,
    // unlike the benchmark above.
    CDspTranslator translator;
    benchmark::DoNotOptimize(translator.Translate(text));
  }
}
BENCHMARK(BM_TranslateWithNewTranslator)->Unit(benchmark::kMillisecond);

// What an edit costs: the text translated and the result assembled for this build's target.
void BM_TranslateAndAssembleFiveHundredLines(benchmark::State& state) {
  const std::string text = FiveHundredLines();
  CDspTranslator translator;
  size_t codeBytes = 0;
  for (auto _ : state) {
    // The translated text is assembled for kX86_64. A failed result skips the benchmark and leaves
    // the loop at once, so no failed code is measured.
    std::unique_ptr<CCompiledCode> code = CAsmCompiler::Compile(translator.Translate(text), CAsmMem::kX86_64);
    if (code->Failed()) {
      state.SkipWithError("the translated text does not assemble");
      break;
    }
    // Reset each iteration and summed over all kStageBuffers stage sizes. code_bytes is therefore
    // the total of the last compile, not a sum across iterations.
    codeBytes = 0;
    for (int b = 0; b < CCompiledCode::kStageBuffers; ++b) codeBytes += static_cast<size_t>(code->GetStageSize(b));
    benchmark::DoNotOptimize(code);
  }
  state.counters["code_bytes"] = static_cast<double>(codeBytes);
}
BENCHMARK(BM_TranslateAndAssembleFiveHundredLines)->Unit(benchmark::kMillisecond);

// The assembly half alone, on the translated text.
void BM_AssembleTranslatedFiveHundredLines(benchmark::State& state) {
  CDspTranslator translator;
  // Translation happens once before the loop, so only Compile is timed. Subtracting this result
  // from the translate-and-assemble benchmark gives the share of translation.
  const std::string assembly = translator.Translate(FiveHundredLines());
  for (auto _ : state) {
    std::unique_ptr<CCompiledCode> code = CAsmCompiler::Compile(assembly, CAsmMem::kX86_64);
    if (code->Failed()) {
      state.SkipWithError("the translated text does not assemble");
      break;
    }
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_AssembleTranslatedFiveHundredLines)->Unit(benchmark::kMillisecond);

}  // namespace
