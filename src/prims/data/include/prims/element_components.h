#pragma once
// The components that hold one element protocol (prims/element_protocols.h), written once over
// the element type: the editable array, the element picker, and the queue and stack. A class of a given element kind
// derives from one of them, naming its form and the record version from which its data is read.
// Run on whichever thread pushes or pulls, under its lock; nothing is locked here.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/inst.h"
#include "prims/element_protocols.h"

namespace prims {

// The first version of components whose records are read in every version.
inline constexpr int32_t kEveryVersion = INT32_MIN;

// The store when it is of the array kind asked for, else none.
template <class A, class E>
A* ArrayAnswer(std::vector<E>& items) {
  if constexpr (std::is_same_v<A, std::vector<E>>) {
    return &items;
  } else {
    return nullptr;
  }
}

// The editable array: triggers as CArrayProtocol; output 0 answers the array (of its kind), output
// 2 the element count as an Int, any output the text of one line per element. Records: the
// elements, read from `firstVersion` on (before it nothing is read and the array starts empty).
template <class E>
class CInstElementArray : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override { m_array.OnTrigger(*this, stamp, index, m_form); }
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override { return ArrayAnswer<CFloatArray>(m_array.Items()); }
  CIntArray* R2L_GetIntArray(int32_t, int16_t) override { return ArrayAnswer<CIntArray>(m_array.Items()); }
  CStringArray* R2L_GetStringArray(int32_t, int16_t) override { return ArrayAnswer<CStringArray>(m_array.Items()); }
  int32_t R2L_GetInt(int32_t, int16_t index) override {
    return index == 2 ? static_cast<int32_t>(m_array.Items().size()) : 0;
  }
  void R2L_GetString(std::string& out, int32_t, int16_t) override { ElementLines(m_array.Items(), out); }
  void LoadData(CArchive& ar, int32_t version) override {
    if (version >= m_firstVersion) m_array.Load(ar);
  }
  void SaveData(CArchive& ar) override { m_array.Save(ar); }
  const std::vector<E>& Items() const { return m_array.Items(); }

 protected:
  CInstElementArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, ArrayForm form,
                    int32_t firstVersion)
      : CInst(typeId, engine, parent, x, y), m_form(form), m_firstVersion(firstVersion) {}

 private:
  ArrayForm m_form;
  int32_t m_firstVersion;
  CArrayProtocol<E> m_array;
};

// The element picker: triggers as CElementPicker; every output answers the kept element through
// the value operation of its kind. Records: the element from `firstVersion` on; older ones
// recompute it once the plug-in is built.
template <class E>
class CInstElementGetAt : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override { m_picker.OnTrigger(*this, stamp, index); }
  float R2L_GetFloat(int32_t stamp, int16_t index) override {
    if constexpr (std::is_same_v<E, float>) return m_picker.Value();
    return CInst::R2L_GetFloat(stamp, index);
  }
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override {
    if constexpr (std::is_same_v<E, int32_t>) return m_picker.Value();
    return CInst::R2L_GetInt(stamp, index);
  }
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override {
    if constexpr (std::is_same_v<E, std::string>) {
      out = m_picker.Value();
    } else {
      CInst::R2L_GetString(out, stamp, index);
    }
  }
  void ReLinkStreamInputs() override { m_picker.ReLink(*this); }
  void LoadData(CArchive& ar, int32_t version) override { m_picker.Load(ar, version, m_firstVersion, *this); }
  void SaveData(CArchive& ar) override { m_picker.Save(ar); }

 protected:
  CInstElementGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, int32_t firstVersion)
      : CInst(typeId, engine, parent, x, y), m_firstVersion(firstVersion) {}

 private:
  int32_t m_firstVersion;
  CElementPicker<E> m_picker;
};

// The queue and stack: triggers as CQueueProtocol; output 0 answers the front (queue) or top
// (stack) through the value operation of its kind, 0 or the empty text when empty; output 1 the
// element count as an Int; output 2 the contents. Only a link into the contents input triggers it.
// Records: int32 count and the elements, oldest (bottom) first, read from `firstVersion` on.
template <class E>
class CInstElementQueue : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override { m_queue.OnTrigger(*this, stamp, index, m_form); }
  float R2L_GetFloat(int32_t stamp, int16_t index) override {
    if constexpr (std::is_same_v<E, float>) return index == 0 ? m_queue.Front() : 0.0f;
    return CInst::R2L_GetFloat(stamp, index);
  }
  int32_t R2L_GetInt(int32_t, int16_t index) override {
    if (index == 1) return static_cast<int32_t>(m_queue.Count());
    if constexpr (std::is_same_v<E, int32_t>) return index == 0 ? m_queue.Front() : 0;
    return 0;
  }
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override {
    if constexpr (std::is_same_v<E, std::string>) {
      out = index == 0 ? m_queue.Front() : std::string();
    } else {
      CInst::R2L_GetString(out, stamp, index);
    }
  }
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t index) override {
    return index == 2 ? ArrayAnswer<CFloatArray>(m_queue.Contents()) : nullptr;
  }
  CIntArray* R2L_GetIntArray(int32_t, int16_t index) override {
    return index == 2 ? ArrayAnswer<CIntArray>(m_queue.Contents()) : nullptr;
  }
  CStringArray* R2L_GetStringArray(int32_t, int16_t index) override {
    return index == 2 ? ArrayAnswer<CStringArray>(m_queue.Contents()) : nullptr;
  }
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
  void LoadData(CArchive& ar, int32_t version) override {
    if (version >= m_firstVersion) m_queue.Load(ar, m_form.stack);
  }
  void SaveData(CArchive& ar) override { m_queue.Save(ar, m_form.stack); }

 protected:
  CInstElementQueue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, QueueForm form,
                    int32_t firstVersion)
      : CInst(typeId, engine, parent, x, y), m_form(form), m_firstVersion(firstVersion) {}

 private:
  QueueForm m_form;
  int32_t m_firstVersion;
  CQueueProtocol<E> m_queue;
};

}  // namespace prims
