// Assembling a 10,000-line text, and GNU as on the same instructions in the same run, so that the
// ratio between the two is on record. Goal: under 10 ms for the 10,000 lines. Labels and
// variables are found by hash: 10,000 labels, 30,000 forward jumps to as many labels and 10,000
// variables each assemble in time linear in their count.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"

extern char** environ;

namespace {

constexpr int kLines = 10000;

// One instruction per line, in the system's syntax and in GNU's Intel syntax.
struct Line {
  const char* own;
  const char* gnu;
};
constexpr Line kMix[] = {
    {"movaps xmm0,xmm1;", "movaps xmm0, xmm1"}, {"mov eax,ebx;", "mov eax, ebx"},
    {"shufps xmm0,xmm1,27;", "shufps xmm0, xmm1, 27"}, {"pslld xmm2,3;", "pslld xmm2, 3"},
    {"inc eax;", "inc eax"}, {"cmp eax,ebx;", "cmp eax, ebx"}, {"push rax;", "push rax"},
    {"pop rax;", "pop rax"}, {"cmpps xmm1,xmm2,1;", "cmpps xmm1, xmm2, 1"},
    {"movhlps xmm4,xmm5;", "movhlps xmm4, xmm5"},
};

std::string Text(bool gnu) {
  std::string text = gnu ? ".intel_syntax noprefix\n" : "";
  for (int i = 0; i < kLines; ++i) {
    const Line& line = kMix[i % (sizeof kMix / sizeof kMix[0])];
    text += gnu ? line.gnu : line.own;
    text += '\n';
  }
  return text;
}

void BM_Assemble10000Lines(benchmark::State& state) {
  const std::string text = Text(false);
  for (auto _ : state) {
    auto code = CAsmCompiler::Compile(text, 2);
    if (code->Failed()) {
      state.SkipWithError("the text did not assemble");
      break;
    }
    benchmark::DoNotOptimize(code.get());
  }
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Assemble10000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// "<prefix><i><suffix>\n" for i from 0 to n-1 (appended piece by piece: no temporaries).
std::string Numbered(const char* prefix, int n, const char* suffix) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += prefix;
    text += std::to_string(i);
    text += suffix;
    text += '\n';
  }
  return text;
}

void AssembleEach(benchmark::State& state, const std::string& text, double items) {
  for (auto _ : state) {
    auto code = CAsmCompiler::Compile(text, 2);
    if (code->Failed()) {
      state.SkipWithError("the text did not assemble");
      break;
    }
    benchmark::DoNotOptimize(code.get());
  }
  state.counters["items/s"] = benchmark::Counter(items * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Assemble10000Labels(benchmark::State& state) {
  AssembleEach(state, Numbered("l", 10000, ": inc eax;"), 10000);
}
BENCHMARK(BM_Assemble10000Labels)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every jump to a label of its own, defined after all the jumps.
void BM_Assemble30000ForwardJumps(benchmark::State& state) {
  AssembleEach(state, Numbered("jne l", 30000, ";") + Numbered("l", 30000, ":") + "ret;\n", 30000);
}
BENCHMARK(BM_Assemble30000ForwardJumps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Assemble10000Variables(benchmark::State& state) {
  AssembleEach(state, Numbered("float v", 10000, ";") + Numbered("addps xmm0,v", 10000, "[1];"), 10000);
}
BENCHMARK(BM_Assemble10000Variables)->Unit(benchmark::kMillisecond)->UseRealTime();

// GNU as as a whole process (start-up included) on the same instructions.
void BM_GnuAs10000Lines(benchmark::State& state) {
  char path[] = "/tmp/qx_asm_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  {
    std::ofstream out(path);
    out << Text(true);
  }
  char as[] = "as";
  char flag[] = "--64";
  char o[] = "-o";
  char devnull[] = "/dev/null";
  char* argv[] = {as, flag, o, devnull, path, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "as", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("GNU as is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("GNU as failed");
      break;
    }
  }
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
  std::remove(path);
}
BENCHMARK(BM_GnuAs10000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
