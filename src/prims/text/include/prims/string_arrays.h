#pragma once
// The string arrays: the editable array (338), the element picker (273), find (493), split into
// head and tail (494), the two joins (441, 573) and the two cuts of a string into an array (438,
// 572). An answered array belongs to the component until its next answer or change. Run on the
// caller's thread, under its lock; nothing here locks.
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"
#include "prims/element_components.h"

namespace prims {

// The index of the first (or last) element equal to `sought`, -1 when none; with matchCase false
// compared in upper case.
int32_t FindInStringArray(const CStringArray& items, const std::string& sought, bool matchCase, bool fromEnd);
// The cut of component 572: pieces of `pieceLength` bytes, or the parts between separators
// (trimmed, empty parts kept) cut into such pieces. Stops at the element cap.
void CutString(const std::string& text, const std::string& separator, int32_t pieceLength, CStringArray& out);

}  // namespace prims

// The array protocol with strings, the stamp renewed before the sends; records from version 70.
class CInstStringArray final : public prims::CInstElementArray<std::string> {
 public:
  CInstStringArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementArray(typeId, engine, parent, x, y, prims::ArrayForm{prims::Renewal::kBeforeSending}, 70) {}
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
};

// The element from version 94; older records recompute it once the plug-in is built.
class CInstStringGetAt final : public prims::CInstElementGetAt<std::string> {
 public:
  CInstStringGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementGetAt(typeId, engine, parent, x, y, 94) {}
};

class CInstStringArrayFind final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
};

// Output 0 the first `count` elements, output 1 the rest; a trigger renews the stamp and sends both.
class CInstStringArraySplit final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;

 private:
  CStringArray m_head, m_tail;
};

// The elements joined with nothing between them.
class CInstStringArrayToString final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};

// The elements joined with the separator between each two.
class CInstStringArrayToString2 final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;

 private:
  int32_t m_lastStamp = -1;
};

// One element per byte.
class CInstStringToStringArray final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;

 private:
  CStringArray m_answer;
};

// prims::CutString of text, separator and piece length.
class CInstStringToStringArray2 final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;

 private:
  int32_t m_lastStamp = -1;
  CStringArray m_answer;
};
