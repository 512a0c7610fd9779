#pragma once
// The float array components: the fixed-size array edited element by element (87), the growable
// array edited by triggers (350, the array protocol of prims/element_protocols.h), the element
// picker (348), and the largest and smallest element (232, 550). Run on whichever thread pushes
// or pulls, under its lock; nothing is locked here.
#include <cstdint>
#include <string>

#include "model/inst.h"
#include "prims/element_components.h"

// Inputs 0 size, 1 index, 2 value; output 0 the current value. Records: int32 count and the
// elements (no store: the single int32 0).
class CInstFloatArray final : public CInst {
 public:
  CInstFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  const CFloatArray& GetStore() const { return m_store; }
  int32_t GetIndex() const { return m_index; }

 private:
  CFloatArray m_store;  // empty: no store
  int32_t m_index = 0;
  float m_current = 0;
  int32_t m_lastStamp = -1;
};

// The array protocol, renewing the stamp as a trigger arrives; records from version 77.
class CInstFloatArray2 final : public prims::CInstElementArray<float> {
 public:
  CInstFloatArray2(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementArray(typeId, engine, parent, x, y, prims::ArrayForm{prims::Renewal::kFirst}, 77) {}
};

// The element from version 94; older records recompute it once the plug-in is built.
class CInstFloatGetAt final : public prims::CInstElementGetAt<float> {
 public:
  CInstFloatGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementGetAt(typeId, engine, parent, x, y, 94) {}
};

// Output 0 the index of the first largest (smallest) element, output 1 its value; both 0 for a
// missing or empty array.
class CInstFloatArrayExtreme : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 protected:
  CInstFloatArrayExtreme(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool largest);

 private:
  bool m_largest;
  int32_t m_index = 0;
  float m_value = 0;
};

class CInstFloatArrayMax final : public CInstFloatArrayExtreme {
 public:
  CInstFloatArrayMax(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstFloatArrayExtreme(typeId, engine, parent, x, y, true) {}
};

class CInstFloatArrayMin final : public CInstFloatArrayExtreme {
 public:
  CInstFloatArrayMin(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstFloatArrayExtreme(typeId, engine, parent, x, y, false) {}
};
