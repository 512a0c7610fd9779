// The float array transforms.
#include "prims/array_transforms.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/connector.h"
#include "platform/archive.h"
#include "prims/element_protocols.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {

// Null either for an unconnected input or for a connector with no array; callers treat both as no
// array.
const CFloatArray* PullArray(CInst& owner, int input, int32_t stamp) {
  CConnectorIn* in = InputOf(owner, input);
  return in ? in->R2L_GetFloatArray(stamp) : nullptr;
}

// An unconnected input reads as 0.
int32_t PullInt(CInst& owner, int input, int32_t stamp) {
  CConnectorIn* in = InputOf(owner, input);
  return in ? in->R2L_GetInt(stamp) : 0;
}

}  // namespace

// ---- CInstFloatArrayNorm ----

CInstFloatArrayNorm::CInstFloatArrayNorm(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

// The result is cleared first, so a missing, empty or oversized input leaves an empty output.
void CInstFloatArrayNorm::Normalise(int32_t stamp) {
  m_result.clear();
  const CFloatArray* a = PullArray(*this, 0, stamp);
  if (!a || a->empty() || a->size() > prims::kMaxArrayElements) return;
  try {
    // When memory runs out, the result stays empty.
    m_result.assign(a->size(), 0.0f);
  } catch (const std::bad_alloc&) {
    m_result.clear();
    return;
  }
  // The peak is the larger of |max| and |min|: {-4, 2} gives big 2, small 4, peak 4 and the result
  // {-1, 0.5}.
  const float big = std::fabs(*std::max_element(a->begin(), a->end()));
  const float small = std::fabs(*std::min_element(a->begin(), a->end()));
  const float peak = big > small ? big : small;
  // All-zero input gives zeros of the same length.
  if (peak == 0) return;
  const float r = 1.0f / peak;
  for (size_t i = 0; i < a->size(); ++i) m_result[i] = (*a)[i] * r;
}

void CInstFloatArrayNorm::L2R_TriggerId(int32_t stamp, int16_t) {
  // A trigger whose stamp is not new is ignored, so the result is computed and sent once per
  // event.
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  Normalise(stamp);
  RenewEventStamp(stamp);
  m_lastStamp = stamp;
  SendOutputs(*this, stamp, {0});
}

void CInstFloatArrayNorm::ReLinkStreamInputs() {
  // Only a load older than version 102, which stores no result, needs this recomputation.
  if (m_recomputeAfterLoad) Normalise(NewEventStamp());
}

void CInstFloatArrayNorm::LoadData(CArchive& ar, int32_t version) {
  if (version >= 102) {
    m_result = prims::ReadElements<float>(ar);
  } else {
    m_recomputeAfterLoad = true;
  }
}

void CInstFloatArrayNorm::SaveData(CArchive& ar) {
  prims::WriteElements<float>(ar, m_result.begin(), m_result.end(), m_result.size());
}

// ---- CInstFloatArrayDecibel ----

void CInstFloatArrayDecibel::L2R_TriggerId(int32_t, int16_t) {
  // No stamp check is made, and a fresh stamp is used instead of the incoming one, so each trigger
  // recomputes.
  const CFloatArray* a = PullArray(*this, 0, NewEventStamp());
  // An empty input gives an empty result.
  if (!a || a->size() > prims::kMaxArrayElements) {
    m_result.clear();
  } else {
    // 20 · log10(x), computed as ln(x) / ln 10: 0.1 gives -20, 1 gives 0 and 10 gives 20. Zero
    // gives -infinity and negative values NaN.
    const auto inverseLn10 = static_cast<float>(1.0 / std::log(10.0));
    try {
      m_result.resize(a->size());
      for (size_t i = 0; i < a->size(); ++i)
        m_result[i] = static_cast<float>(std::log(static_cast<double>((*a)[i]))) * 20.0f * inverseLn10;
    } catch (const std::bad_alloc&) {
      m_result.clear();
    }
  }
  SendOutputs(*this, NewEventStamp(), {0});
}

// ---- CInstFloatArraySection ----

CInstFloatArraySection::CInstFloatArraySection(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstFloatArraySection::Cut(int32_t stamp) {
  const CFloatArray* a = PullArray(*this, 0, stamp);
  m_result.clear();
  // A missing array or a start at or past its end leaves the result empty, and no output is sent.
  if (!a || static_cast<size_t>(m_start) >= a->size()) return;
  const size_t from = static_cast<size_t>(m_start);
  // The end is capped at the array's size: with 10 elements, start 8 and count 5, elements 8 and 9
  // are taken.
  const size_t to = std::min(from + static_cast<size_t>(m_count), a->size());
  try {
    m_result.assign(a->begin() + static_cast<ptrdiff_t>(from), a->begin() + static_cast<ptrdiff_t>(to));
  } catch (const std::bad_alloc&) {
    m_result.clear();
    return;
  }
  RenewEventStamp(stamp);
  SendOutputs(*this, stamp, {0});
}

void CInstFloatArraySection::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Input 0 carries the array, 1 the count and 2 the start.
  if (index == 0) {
    Cut(stamp);
  } else if (index == 1) {
    const int32_t count = PullInt(*this, 1, stamp);
    if (count == m_count) return;
    // Counts below 1 are stored as 1. The comparison uses the raw value, so a repeated 0 still
    // recomputes each time.
    m_count = count < 1 ? 1 : count;
    Cut(stamp);
  } else if (index == 2) {
    const int32_t start = PullInt(*this, 2, stamp);
    // A negative start is ignored and the old start kept.
    if (start == m_start || start < 0) return;
    m_start = start;
    Cut(stamp);
  }
}

void CInstFloatArraySection::ReLinkStreamInputs() {
  const int32_t stamp = NewEventStamp();
  const int32_t count = PullInt(*this, 1, stamp);
  // Both settings are read again. A negative start keeps the old start and skips the cut.
  m_count = count < 1 ? 1 : count;
  const int32_t start = PullInt(*this, 2, stamp);
  if (start < 0) return;
  m_start = start;
  Cut(stamp);
}

// ---- CInstFloatArrayShift ----

int32_t prims::CyclicShift(int64_t k, size_t n) {
  // n must be non-zero. k % len lies strictly between -len and len, so adding len and taking % len
  // again gives 0 to len - 1: k = -1 and n = 5 give 4.
  const auto len = static_cast<int64_t>(n);
  return static_cast<int32_t>(((k % len) + len) % len);
}

void CInstFloatArrayShift::Shift(int32_t stamp) {
  const CFloatArray* a = PullArray(*this, 0, stamp);
  const int32_t k = PullInt(*this, 1, stamp);
  m_result.clear();
  if (!a || a->empty() || a->size() > prims::kMaxArrayElements) return;
  try {
    m_result.resize(a->size());
  } catch (const std::bad_alloc&) {
    m_result.clear();
    return;
  }
  const size_t n = a->size();
  const auto shift = static_cast<size_t>(prims::CyclicShift(k, n));
  // Element i moves to (i + shift) % n: a shift of 1 turns {a, b, c} into {c, a, b}.
  for (size_t i = 0; i < n; ++i) m_result[(i + shift) % n] = (*a)[i];
}

void CInstFloatArrayShift::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only input 2 recomputes; changes on inputs 0 and 1 take effect at the next trigger there, or
  // at the first pull.
  if (index != 2) return;
  Shift(stamp);
  RenewEventStamp(stamp);
  m_firstPull = stamp;
  SendOutputs(*this, stamp, {0});
}

CFloatArray* CInstFloatArrayShift::R2L_GetFloatArray(int32_t stamp, int16_t) {
  // While m_firstPull holds -2, a pull computes the shift once. After that, pulls return the
  // stored result unchanged until input 2 triggers.
  if (m_firstPull == -2) {
    m_firstPull = stamp;
    Shift(stamp);
  }
  return &m_result;
}

// ---- CInstFloatArrayResample ----

CInstFloatArrayResample::CInstFloatArrayResample(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

int32_t CInstFloatArrayResample::PullSize(int32_t stamp) {
  const int32_t size = PullInt(*this, 1, stamp);
  if (size < 0) return 0;
  // Negative sizes give 0; sizes above kMaxArrayElements are capped there.
  return static_cast<size_t>(size) > prims::kMaxArrayElements ? static_cast<int32_t>(prims::kMaxArrayElements) : size;
}

// Mode 0 takes the nearest element, 1 interpolates linearly, and 2 uses the four-point cubic in
// ResampleInto.
int32_t CInstFloatArrayResample::PullMode(int32_t stamp) { return std::clamp(PullInt(*this, 2, stamp), 0, 2); }

bool CInstFloatArrayResample::PullWrap(int32_t stamp) {
  CConnectorIn* in = InputOf(*this, 3);
  // An unconnected wrap input counts as false.
  return in && in->R2L_GetBoolean(stamp);
}

void prims::ResampleInto(const CFloatArray& source, size_t size, int32_t mode, bool wrap, CFloatArray& out) {
  // out always ends with `size` elements, all zero when the source is empty.
  out.assign(size, 0.0f);
  const size_t length = source.size();
  if (size == 0 || length == 0) return;
  // The first output is always the first source element.
  out[0] = source[0];
  if (size == 1) return;
  const float w = wrap ? 1.0f : 0.0f;
  // Without wrap, the ends map to the ends: 5 elements to 9 give step 4 / 8 = 0.5, ending at 4.
  // With wrap, the gap back to the first element counts: step 5 / 9, ending near 4.44, between the
  // last and first elements.
  const float step = (static_cast<float>(length) - 1.0f + w) / (static_cast<float>(size) - 1.0f + w);
  const auto last = static_cast<int64_t>(length) - 1;
  const auto L = static_cast<int64_t>(length);
  // Any index, negative or past the end, is folded into 0 to L - 1.
  auto at = [&](int64_t i) { return source[static_cast<size_t>(((i % L) + L) % L)]; };
  float p = 0.0f;
  for (size_t r = 0; r < size; ++r, p += step) {
    // j is the whole part of the source position and t its fraction.
    auto j = static_cast<int64_t>(p);
    const float t = p - static_cast<float>(j);
    // Without wrap, j is held to the array's bounds.
    j = wrap ? ((j % L) + L) % L : std::clamp<int64_t>(j, 0, last);
    switch (mode) {
      // Rounds the position to the nearest element.
      case 0: out[r] = at(static_cast<int64_t>(p + 0.5f)); break;
      case 1: {
        const float a = at(j), b = at(j + 1);
        out[r] = (b - a) * t + a;
        break;
      }
      default: {
        float p0, p1, p2, p3;
        if (wrap) {
          p0 = j == 0 ? source[static_cast<size_t>(last)] : at(j - 1);
          p1 = at(j);
          p2 = at(j + 1);
          p3 = at(j + 2);
        } else {
          // Without wrap, neighbours past either end repeat the edge element.
          p0 = source[static_cast<size_t>(std::max<int64_t>(j - 1, 0))];
          p1 = source[static_cast<size_t>(j)];
          p2 = source[static_cast<size_t>(std::min<int64_t>(j + 1, last))];
          p3 = source[static_cast<size_t>(std::min<int64_t>(j + 2, last))];
        }
        // The Catmull-Rom cubic through p1 and p2: t = 0 gives p1 and t = 1 gives p2, with p0 and
        // p3 shaping the slopes.
        out[r] = ((2.0f * p2 + p0 - (5.0f * p1 + p3) * 0.5f + (3.0f * (p1 - p2) - p0 + p3) * 0.5f * t) * t +
                  (p2 - p0) * 0.5f) *
                     t +
                 p1;
        break;
      }
    }
  }
}

void CInstFloatArrayResample::Resample(int32_t stamp) {
  const CFloatArray* a = PullArray(*this, 0, stamp);
  // The settings are stored each time, so L2R_TriggerId compares new values against them.
  m_size = PullSize(stamp);
  m_mode = PullMode(stamp);
  m_wrap = PullWrap(stamp);
  m_result.clear();
  // With no array or a size of 0, the result stays empty and no output is sent.
  if (!a || m_size == 0) return;
  try {
    prims::ResampleInto(*a, static_cast<size_t>(m_size), m_mode, m_wrap, m_result);
  } catch (const std::bad_alloc&) {
    m_result.clear();
    return;
  }
  RenewEventStamp(stamp);
  SendOutputs(*this, stamp, {0});
}

void CInstFloatArrayResample::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Input 0 always recomputes; inputs 1 to 3 recompute only when their value differs from the
  // stored one.
  switch (index) {
    case 0: Resample(stamp); return;
    case 1:
      if (PullSize(stamp) == m_size) return;
      Resample(stamp);
      return;
    case 2:
      if (PullMode(stamp) == m_mode) return;
      Resample(stamp);
      return;
    case 3:
      if (PullWrap(stamp) == m_wrap) return;
      Resample(stamp);
      return;
    default: return;
  }
}
