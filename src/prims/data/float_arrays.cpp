// The float array components.
#include "prims/float_arrays.h"

#include "model/connector.h"

using prims::InputOf;
using prims::SendOutputs;

// ---- CInstFloatArray ----

CInstFloatArray::CInstFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// A stamp already seen is dropped, so a trigger looping back does nothing more.
void CInstFloatArray::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  switch (index) {
    case 0: {  // size: the first elements kept, new ones 0; nothing sent
      CConnectorIn* in = InputOf(*this, 0);
      const int32_t n = in ? in->R2L_GetInt(NewEventStamp()) : 0;
      // Zero and negative sizes give an empty store.
      const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
      // An unchanged size, or one above prims::kMaxArrayElements, leaves the store alone.
      if (size == m_store.size() || size > prims::kMaxArrayElements) return;
      // std::vector::resize keeps the old contents when allocation fails, and the failure is
      // swallowed.
      try {
        m_store.resize(size);
        // Swapping with an empty array also gives back the capacity that resize keeps.
        if (size == 0) CFloatArray().swap(m_store);
      } catch (const std::bad_alloc&) {
      }
      break;
    }
    case 1: {  // index: a negative one is kept as 0
      CConnectorIn* in = InputOf(*this, 1);
      const int32_t i = in ? in->R2L_GetInt(NewEventStamp()) : 0;
      m_index = i < 0 ? 0 : i;
      // An index past the end is still kept: with a store of 4 and index 6 nothing is sent, and
      // value triggers are ignored until the store grows.
      if (static_cast<size_t>(m_index) >= m_store.size()) return;
      m_current = m_store[static_cast<size_t>(m_index)];
      SendOutputs(*this, stamp, {0});
      break;
    }
    case 2: {  // value: stored at the kept index when it lies in the store
      // Checked again after the pull.
      if (static_cast<size_t>(m_index) >= m_store.size()) return;
      CConnectorIn* in = InputOf(*this, 2);
      const float v = in ? in->R2L_GetFloat(NewEventStamp()) : 0.0f;
      // The pull may have resized the store (a feedback link into input 0).
      if (static_cast<size_t>(m_index) >= m_store.size()) return;
      m_store[static_cast<size_t>(m_index)] = v;
      m_current = v;
      SendOutputs(*this, stamp, {0});
      break;
    }
    default: break;
  }
}

float CInstFloatArray::R2L_GetFloat(int32_t, int16_t) { return m_current; }

void CInstFloatArray::LoadData(CArchive& ar, int32_t) { m_store = prims::ReadElements<float>(ar); }

void CInstFloatArray::SaveData(CArchive& ar) {
  prims::WriteElements<float>(ar, m_store.begin(), m_store.end(), m_store.size());
}

// ---- CInstFloatArrayMax, CInstFloatArrayMin ----

CInstFloatArrayExtreme::CInstFloatArrayExtreme(int typeId, CSynth* engine, CInstCustom* parent, int x, int y,
                                               bool largest)
    : CInst(typeId, engine, parent, x, y), m_largest(largest) {}

void CInstFloatArrayExtreme::L2R_TriggerId(int32_t stamp, int16_t) {
  // No stamp check: every trigger rescans, and a missing or empty array gives index 0 and value 0.
  m_index = 0;
  m_value = 0;
  CConnectorIn* in = InputOf(*this, 0);
  if (const CFloatArray* a = in ? in->R2L_GetFloatArray(stamp) : nullptr; a && !a->empty()) {
    size_t best = 0;
    for (size_t i = 1; i < a->size(); ++i)
      if (m_largest ? (*a)[i] > (*a)[best] : (*a)[i] < (*a)[best]) best = i;
    m_index = static_cast<int32_t>(best);
    m_value = (*a)[best];
  }
  RenewEventStamp(stamp);
  SendOutputs(*this, stamp, {0, 1});
}

int32_t CInstFloatArrayExtreme::R2L_GetInt(int32_t, int16_t index) { return index == 0 ? m_index : 0; }

float CInstFloatArrayExtreme::R2L_GetFloat(int32_t, int16_t index) {
  switch (index) {
    // Output 0 answers its index as a float too.
    case 0: return static_cast<float>(m_index);
    case 1: return m_value;
    default: return 0.0f;
  }
}
