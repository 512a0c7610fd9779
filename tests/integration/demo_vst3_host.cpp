// Main job step: the command-line host renders the test VST3 plug-in (a short melody on its
// note sine) into a WAV file and reports what it wrote.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run_host.h"
#include "wav.h"

int main() {
  // The output folder is fixed at build time and created if missing.
  const std::filesystem::path dir = QXDEMO_OUT_DIR;
  std::filesystem::create_directories(dir);
  const std::string notes = (dir / "melody.txt").string();
  const std::string wav = (dir / "qxtest_vst3.wav").string();
  {
    std::ofstream f(notes);
    // Seven notes on channel 1 at velocity 100, a quarter second apart. Each is released 0.2 s
    // after its start, so the last ends at 1.7 s, inside the 2-second render.
    const int melody[] = {60, 64, 67, 72, 67, 64, 60};
    for (int i = 0; i < 7; ++i) f << 0.25 * i << " on 1 " << melody[i] << " 100\n" << 0.25 * i + 0.2 << " off 1 " << melody[i] << "\n";
  }
  // Renders 2 s at 48 kHz into a 16-bit WAV; a failing run prints the host's error output and
  // exits with 1.
  const HostRun run = RunHost({"render", QXTEST_VST3_BUNDLE, "--notes", notes, "--seconds", "2", "--rate", "48000",
                               "--out", wav, "--bits", "16"});
  if (run.status != 0) {
    std::fprintf(stderr, "%s", run.err.c_str());
    return 1;
  }
  qxhost::WavData data;
  std::string error;
  if (!qxhost::ReadWav(wav, data, error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  // Peak and RMS of the first channel only; the frame count is held at 1 or more, so an empty file
  // does not divide by zero.
  double peak = 0, sum = 0;
  for (float v : data.channels[0]) {
    peak = std::max(peak, double(std::fabs(v)));
    sum += double(v) * v;
  }
  std::printf("qxhost rendered %zu frames x %zu channels at %d Hz into %s (peak %.3f, rms %.3f)\n", data.frames(),
              data.channels.size(), data.sampleRate, wav.c_str(), peak,
              std::sqrt(sum / std::max<size_t>(1, data.frames())));
  // Succeeds only when the peak is above 0.01.
  return peak > 0.01 ? 0 : 1;
}
