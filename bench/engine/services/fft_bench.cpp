// Forward complex FFT of 1024 and 65536 points: the run time's transform and FFTW on the same
// split real/imaginary arrays, each iteration starting from the same input.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/fft.h"

namespace {

struct Signal {
  explicit Signal(size_t n) : re(n), im(n), workRe(n), workIm(n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (size_t i = 0; i < n; ++i) re[i] = dist(rng), im[i] = dist(rng);
  }
  void Reload() {
    std::memcpy(workRe.data(), re.data(), re.size() * sizeof(double));
    std::memcpy(workIm.data(), im.data(), im.size() * sizeof(double));
  }
  std::vector<double> re, im, workRe, workIm;
};

void BM_Fft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Signal s(static_cast<size_t>(n));
  for (auto _ : state) {
    s.Reload();
    Fft(1, n, s.workRe.data(), s.workIm.data());
    benchmark::DoNotOptimize(s.workRe.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Signal s(static_cast<size_t>(n));
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, s.workRe.data(), s.workIm.data(), s.workRe.data(),
                                            s.workIm.data(), FFTW_MEASURE);
  for (auto _ : state) {
    s.Reload();
    fftw_execute_split_dft(plan, s.workRe.data(), s.workIm.data(), s.workRe.data(), s.workIm.data());
    // The run time's forward transform also scales by 1/n.
    const double scale = 1.0 / n;
    for (int i = 0; i < n; ++i) s.workRe[i] *= scale, s.workIm[i] *= scale;
    benchmark::DoNotOptimize(s.workRe.data());
  }
  fftw_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_Fft)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Fftw)->Arg(1024)->Arg(65536);
