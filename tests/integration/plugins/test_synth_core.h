#pragma once
// What both test plug-ins compute: the input times a gain, plus a sine for the last held note.
// They also check the order of the host's calls and, with QXTEST_TRACE set, print each call.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qxtest {

struct SynthCore {
  double sampleRate = 44100;
  double phase = 0;
  int note = -1;
  float velocity = 0;
  float gainNormalized = 0.5f;  // gain = 2 * normalized: 0.5 is unity

  float gain() const { return 2.f * gainNormalized; }
  void noteOn(int n, float v) {
    if (v <= 0) return noteOff(n);
    note = n;
    velocity = v;
  }
  void noteOff(int n) {
    if (n == note) note = -1;
  }
  void render(const float* const* in, int numIn, float* const* out, int numOut, int start, int end) {
    const double step = note >= 0 ? 2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12.0) / sampleRate : 0;
    for (int i = start; i < end; ++i) {
      float s = 0;
      if (note >= 0) {
        s = static_cast<float>(0.25 * velocity * std::sin(phase));
        phase += step;
        if (phase > 2 * M_PI) phase -= 2 * M_PI;
      }
      for (int c = 0; c < numOut; ++c) {
        const float x = (c < numIn && in && in[c]) ? in[c][i] : (numIn > 0 && in && in[0] ? in[0][i] : 0.f);
        out[c][i] = x * gain() + s;
      }
    }
  }
};

inline bool TraceOn() {
  static const bool on = std::getenv("QXTEST_TRACE") != nullptr;
  return on;
}
inline void Trace(const std::string& call) {
  if (TraceOn()) std::fprintf(stderr, "trace: %s\n", call.c_str());
}
// The transport of the first block, printed when tracing.
inline void TraceTransport(double tempo, bool playing, int numerator, int denominator) {
  if (TraceOn())
    std::fprintf(stderr, "transport: tempo %g %s %d/%d\n", tempo, playing ? "playing" : "stopped", numerator,
                 denominator);
}
inline void Violation(const std::string& what) { std::fprintf(stderr, "ORDER VIOLATION: %s\n", what.c_str()); }

}  // namespace qxtest
