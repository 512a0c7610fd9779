// The biquad response arrays.
#include "prims/biquad.h"

#include <cmath>
#include <new>
#include <numbers>

#include "model/connector.h"
#include "platform/engine_lock.h"
#include "prims/element_protocols.h"

using prims::InputOf;
using prims::SendOutputs;

// Pulls every input with the given stamp (a missing input reads as 0 or false) and fills m_result
// with one float per grid point. Point i sits at fraction i/n of the way from start to end, so the
// end frequency itself is never reached. For example, start 100, end 1000 and n 2 give 100 and 550
// linearly, or 100 and about 316 logarithmically.
void CInstBiquadResponse::Rebuild(int32_t stamp) {
  auto f = [&](int i) {
    CConnectorIn* in = InputOf(*this, i);
    return in ? static_cast<double>(in->R2L_GetFloat(stamp)) : 0.0;
  };
  // Inputs 0 to 2 are the numerator (b) and 3 to 5 the denominator (a).
  const double a0 = f(3), a1 = f(4), a2 = f(5), b0 = f(0), b1 = f(1), b2 = f(2);
  const double start = f(6), end = f(7), rate = f(9);
  CConnectorIn* countIn = InputOf(*this, 8);
  const int32_t count = countIn ? countIn->R2L_GetInt(stamp) : 0;
  auto flag = [&](int i) {
    CConnectorIn* in = InputOf(*this, i);
    return in && in->R2L_GetBoolean(stamp);
  };
  // The phase variant has no decibels input, so its logarithmic flag sits on input 10 instead of
  // 11.
  const bool decibels = !m_phase && flag(10);
  const bool logarithmic = flag(m_phase ? 10 : 11);

  const bool locked = !m_phase && GetSynth();
  if (locked) LockEngine();
  m_result.clear();
  // A count of 0 or below gives an empty array.
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (n > prims::kMaxArrayElements) n = prims::kMaxArrayElements;
  try {
    m_result.reserve(n);
    // These logarithms are used only when logarithmic spacing is on.
    const double logStart = std::log10(start), logEnd = std::log10(end);
    for (size_t i = 0; i < n; ++i) {
      const double k = static_cast<double>(i) / static_cast<double>(n);
      const double fi =
          logarithmic ? std::pow(10.0, logStart + k * (logEnd - logStart)) : start + k * (end - start);
      // The angular frequency in radians per sample.
      const double w = fi * 2.0 * std::numbers::pi / rate;
      const double c1 = std::cos(w), c2 = std::cos(2.0 * w), s1 = std::sin(w);
      // The squared magnitude of a0 + a1·e^(−jw) + a2·e^(−2jw); bb below is the same for b.
      const double aa = a0 * a0 + a1 * a1 + a2 * a2 + 2.0 * a1 * (a0 + a2) * c1 + 2.0 * a0 * a2 * c2;
      if (!m_phase) {
        const double bb = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * b1 * (b0 + b2) * c1 + 2.0 * b0 * b2 * c2;
        const double gain = bb / aa;
        m_result.push_back(static_cast<float>(decibels ? 10.0 * std::log10(gain) : gain));
      } else {
        const double re =
            (b0 * a0 + b1 * a1 + b2 * a2 + (b1 * (a0 + a2) + a1 * (b0 + b2)) * c1 + (b0 * a2 + b2 * a0) * c2) / aa;
        const double im = -s1 * (2.0 * (b2 * a0 - b0 * a2) * c1 + (b1 * a0 - b0 * a1 + b2 * a1 - b1 * a2)) / aa;
        m_result.push_back(static_cast<float>(std::atan2(im, re)));
      }
    }
  } catch (const std::bad_alloc&) {
    // If allocation fails, the array is left empty rather than partly filled.
    m_result.clear();
  }
  if (locked) UnlockEngine();
}

// Runs once per event stamp; it rebuilds, then sends output 0.
void CInstBiquadResponse::L2R_TriggerId(int32_t stamp, int16_t) {
  if (!IsNewEventStamp(stamp, m_triggerStamp)) return;
  Rebuild(stamp);
  SendOutputs(*this, stamp, {0});
}

CFloatArray* CInstBiquadResponse::R2L_GetFloatArray(int32_t stamp, int16_t) {
  // Stamp −2 marks that nothing has been built yet, so the first pull builds at once and records
  // the stamp for both triggers and pulls.
  if (m_triggerStamp == -2) {
    m_triggerStamp = m_pullStamp = stamp;
    Rebuild(stamp);
  } else if (stamp != m_pullStamp) {
    m_pullStamp = stamp;
    // Later pulls rebuild only for a new event stamp during fan-out; m_pullStamp skips repeated
    // pulls with the same stamp.
    if (IsNewEventStamp(stamp, m_triggerStamp) && IsDuringFanOut()) Rebuild(stamp);
  }
  return &m_result;
}
