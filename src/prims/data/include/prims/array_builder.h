#pragma once
// The array builder (1059; 1007 String, 1008 Int and 1009 Float made as a fixed 1059) joins its
// element inputs into one array on output 0, and the array splitter (1063) hands the elements of
// the array on input 0 out on its element outputs. The element type (1 String, 2 Float, 3 Int,
// 20 undecided) follows the links unless it is fixed. The element connectors grow and shrink with
// the links, always ending in one unlinked (free) connector; connectors taken off the end wait on
// a spare stack, with their identity, and come back before new ones are made. At most 256
// element connectors (indices 0 to 255, as a link record stores them; the last one stays free).
//
// Records from version 148: byte fixed flag; int32 element type; int32 element count (the
// connectors without the free one). Versions 128 to 147 and older keep the fields in other
// orders (see the classes). A stored type outside 1, 2, 3, 20 reads as 20, a negative count as
// 0, a count above 255 as 255.
//
// Types and connectors change on the thread that edits or loads the schematic; the array answers
// are rebuilt on every pull by whichever thread pulls. Nothing is locked here.
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"

class CInstAllArrayEnds : public CInst {
 public:
  static constexpr int32_t kUndecided = 20;
  static constexpr size_t kMaxElementConnectors = 256;
  // 1 -> 33, 2 -> 23, 3 -> 24, 20 -> 20 (0 for anything else).
  static int32_t ArrayTypeOf(int32_t elementType);
  // 33 -> 1, 23 -> 2, 24 -> 3, anything else 20.
  static int32_t ElementTypeOf(int32_t arrayType);

  ~CInstAllArrayEnds() override;
  bool IsFixed() const { return m_fixed; }
  int32_t GetElementType() const { return m_elementType; }
  // The element connectors without the free one.
  size_t GetElementCount() const;

  CRectF GetSchematicRect(float zoom) override;
  bool CanSetOutputType(int32_t) override { return true; }
  bool CanSetInputType(int32_t) override { return true; }
  void SaveData(CArchive& ar) override;

 protected:
  // growsInputs: the builder's element connectors are its inputs, the splitter's its outputs.
  CInstAllArrayEnds(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool growsInputs);
  // The growing side: step 1 returns spares from the stack (the linked one, those above it and
  // the one below); unless forced, nothing more when the last connector is free; else one more.
  void EnsureFree(bool force);
  // Moves free connectors off the end while the last two are both unlinked.
  void TrimFree();
  // Grows so that the index exists and is not the free connector (null at or beyond 255).
  template <class C>
  C* Grow(std::vector<C*>& list, std::vector<C*>& spares, int16_t index);
  // The element type from the links, unless fixed; conflicting types change nothing.
  void Resolve();
  // Fix (any type but 20) or release (20, then re-resolve) the element type from the growing side.
  void FixElementType(int32_t index, int32_t type);
  // Sets the element type, the growing connectors' type and the array connector's type.
  void ApplyElementType(int32_t type);
  // After a record: type and count clamped, connectors appended so that count elements and the
  // free connector exist.
  void ApplyLoaded(bool fixed, int32_t type, int64_t count);
  void OnGrowingLinksChanged();

  std::vector<CConnectorIn*> m_spareInputs;
  std::vector<CConnectorOut*> m_spareOutputs;
  int32_t m_lastStamp = -1;

 private:
  bool m_growsInputs;
  bool m_fixed = false;
  int32_t m_elementType = kUndecided;
};

class CInstAllArrayBuilder final : public CInstAllArrayEnds {
 public:
  static constexpr int kTypeId = 1059;
  CInstAllArrayBuilder(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // 128 to 147: the same fields and an ignored int32; before 128: int32 count, an ignored int32
  // and int32 type, fixed, with count + 1 elements.
  void LoadData(CArchive& ar, int32_t version) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  void SetInputType(int32_t index, int32_t type) override;
  void SetOutputType(int32_t index, int32_t type) override;
  CConnectorIn* GetInputConnector(int16_t index) override;
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  // Every element input (not the free one) pulled with the stamp, in index order.
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  // Once per stamp, on output 0.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  void EnsureFreeInput(bool force) { EnsureFree(force); }
  void TrimFreeInputs() { TrimFree(); }
  void ResolveElementType() { Resolve(); }
  const std::vector<CConnectorIn*>& GetSpareInputs() const { return m_spareInputs; }

 private:
  CStringArray m_strings;
  CFloatArray m_floats;
  CIntArray m_ints;
};

class CInstAllArraySplit final : public CInstAllArrayEnds {
 public:
  static constexpr int kTypeId = 1063;
  CInstAllArraySplit(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // 128 to 147: fixed, an ignored int32, count, type; before 128: count, type (not fixed).
  void LoadData(CArchive& ar, int32_t version) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  void SetInputType(int32_t index, int32_t type) override;
  void SetOutputType(int32_t index, int32_t type) override;
  CConnectorOut* GetOutputConnector(int16_t index) override;
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  // The element at the output's index of the array on input 0 (0 or empty text without one).
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  // Once per stamp, on every element output in index order.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  void EnsureFreeOutput(bool force) { EnsureFree(force); }
  void TrimFreeOutputs() { TrimFree(); }
  void ResolveElementType() { Resolve(); }
  const std::vector<CConnectorOut*>& GetSpareOutputs() const { return m_spareOutputs; }
};
