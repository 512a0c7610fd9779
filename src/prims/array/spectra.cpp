// The spectral arrays.
#include "prims/spectra.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/fft.h"
#include "model/connector.h"
#include "prims/element_protocols.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {

// A copy of the input's array, empty when none comes.
CFloatArray PullCopy(CInst& owner, int input, int32_t stamp) {
  // Copies the array, so padding and transforming below never change the source's array; no link
  // or no array yields an empty one.
  CConnectorIn* in = InputOf(owner, input);
  const CFloatArray* a = in ? in->R2L_GetFloatArray(stamp) : nullptr;
  return a ? *a : CFloatArray();
}

}  // namespace

bool CInstSpectrum::Transform(CFloatArray& a, CFloatArray& b) {
  const size_t d = a.size();
  const auto n = static_cast<size_t>(FloorPowerOfTwo(static_cast<uint32_t>(d)));
  if (n == 0) return false;
  // Only the first n elements go through the transform; elements past n keep their input values.
  std::vector<double> re(a.begin(), a.begin() + static_cast<ptrdiff_t>(n));
  std::vector<double> im(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
  // Direction 1 for the forward transform and -1 for the inverse.
  Fft(m_kind == Kind::kFft ? 1 : -1, static_cast<int32_t>(n), re.data(), im.data());
  for (size_t i = 0; i < n; ++i) {
    a[i] = static_cast<float>(re[i]);
    b[i] = static_cast<float>(im[i]);
  }
  return true;
}

void CInstSpectrum::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only input 2 starts a computation; inputs 0 and 1 are only pulled.
  if (index != 2) return;
  CFloatArray a = PullCopy(*this, 0, stamp);
  CFloatArray b = PullCopy(*this, 1, stamp);
  // The shorter array is padded with zeros to the length of the longer.
  const size_t d = a.size() > b.size() ? a.size() : b.size();
  // Inputs longer than the cap are ignored and the previous outputs stay.
  if (d > prims::kMaxArrayElements) return;
  try {
    a.resize(d, 0.0f);
    b.resize(d, 0.0f);
    switch (m_kind) {
      case Kind::kFft:
      case Kind::kIfft:
        if (!Transform(a, b)) return;
        m_first = std::move(a);
        m_second = std::move(b);
        // Each output gets its own new stamp; this branch returns before the shared tail, so the
        // incoming stamp is not renewed.
        SendOutputs(*this, NewEventStamp(), {0});
        SendOutputs(*this, NewEventStamp(), {1});
        return;
      case Kind::kToMagPhase:
        for (size_t i = 0; i < d; ++i) {
          const float re = a[i], im = b[i];
          // Magnitude and phase in radians, atan2 giving -pi..pi.
          a[i] = hypotf(re, im);
          b[i] = static_cast<float>(std::atan2(static_cast<double>(im), static_cast<double>(re)));
        }
        break;
      case Kind::kFromMagPhase:
        for (size_t i = 0; i < d; ++i) {
          const float mag = a[i], phase = b[i];
          a[i] = static_cast<float>(std::cos(static_cast<double>(phase))) * mag;
          b[i] = static_cast<float>(std::sin(static_cast<double>(phase))) * mag;
        }
        break;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves the previous outputs as they were and sends nothing.
    return;
  }
  m_first = std::move(a);
  m_second = std::move(b);
  RenewEventStamp(stamp);
  // Both outputs go out under the incoming stamp.
  SendOutputs(*this, stamp, {0, 1});
}

// Any index other than 1 yields the first array.
CFloatArray* CInstSpectrum::R2L_GetFloatArray(int32_t, int16_t index) { return index == 1 ? &m_second : &m_first; }

void CInstSpectrum::LoadData(CArchive& ar, int32_t) {
  m_first.clear();
  m_second.clear();
  // Replaces both arrays with those read from the record.
  m_first = prims::ReadElements<float>(ar);
  m_second = prims::ReadElements<float>(ar);
}

void CInstSpectrum::SaveData(CArchive& ar) {
  prims::WriteElements<float>(ar, m_first.begin(), m_first.end(), m_first.size());
  prims::WriteElements<float>(ar, m_second.begin(), m_second.end(), m_second.size());
}
