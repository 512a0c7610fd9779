#pragma once
// The bus group (134) packs named member inputs into one Bus output; the bus end (200) offers
// the members it names as outputs. A bus is a chain of name lookups: a pull at a bus-end output
// asks the Bus input for the member of that output's name, the request travels upstream (module
// I/O, wireless links and routing components forward it) and the group pulls its member input of
// that name. Triggers travel downstream tagged with the member name. Stream members compile
// through the bus: the bus end copies the member's lanes from the source's slot into its own.
//
// Member names come from input 0, separated by "," and line breaks, trimmed, empty names kept;
// lookups take the first equal name. Member connectors follow the names; ones that lose their
// name while linked stay as "*not applicable" until unlinked, then wait in a pool and come back
// in their former order. The record holds the member count in one byte: at most 255 member
// connectors (further names get none).
//
// Records: uint8 member connector count, float member width (read from version 91 on, at least
// the box width - 2).
//
// Pulls, triggers and link changes run on the thread that runs the schematic; the stream passes
// under g_engineMutex (a name change takes it itself around the recompile).
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"

class CInstBusBase : public CInst {
 public:
  static constexpr size_t kMaxMembers = 255;
  static constexpr const char* kNotApplicable = "*not applicable";

  const std::vector<std::string>& GetNames() const { return m_names; }
  float GetMemberWidth() const { return m_memberWidth; }
  // Member connectors with a name: min(names, connectors).
  size_t NamedCount() const;

  void SaveData(CArchive& ar) override;
  CRectF GetSchematicRect(float zoom) override;

 protected:
  CInstBusBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Pulls input 0 as a string with a new stamp and splits it into the names.
  void ReadNames();
  void ReadNamesIfNeeded() {
    if (!m_namesRead) ReadNames();
  }
  // Position of the first member of the name among the named members, -1 for none.
  int FindMember(const std::string& name) const;
  // The engine exists and does not suppress recompiling: CSynth::Compile under the engine lock.
  void Recompile();
  float DefaultMemberWidth() const;
  // The member connector count of a record, the width (version > 90).
  size_t LoadCountAndWidth(CArchive& ar, int32_t version);
  virtual size_t MemberCount() const = 0;
  virtual void OnNamesRead() {}

  std::vector<std::string> m_names;
  bool m_namesRead = false;
  bool m_tooManyReported = false;
  float m_memberWidth = 6.0f;
};

class CInstBusGroup final : public CInstBusBase {
 public:
  static constexpr int kTypeId = 134;
  CInstBusGroup(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstBusGroup() override;

  const std::vector<CConnectorIn*>& GetPool() const { return m_pool; }
  void Fit();
  void Trim();
  void Relabel();

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  CConnectorIn* GetInputConnector(int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void ResizeInSchematic(float width, float height) override;

  float R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t index) override;
  CRectF* R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t index) override;
  uint32_t* R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t index) override;
  CIntArray* R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t index) override;
  CFloatArray* R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t index) override;
  CStringArray* R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t index) override;
  float* R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize,
                      int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  bool L2R_StreamIsActive(int32_t stamp, int16_t index) override;

 private:
  size_t MemberCount() const override { return m_inputs.size() - 1; }
  // Calls f(input) for every named member whose name equals (every one when all and empty).
  template <class F>
  void ForMembers(const std::string& name, bool emptyMeansAll, F&& f);

  std::vector<CConnectorIn*> m_pool;
  std::vector<bool> m_marks;
  int32_t m_marksPass = -1;
  int32_t m_reLinkPass = -1;
};

class CInstBusEnd final : public CInstBusBase {
 public:
  static constexpr int kTypeId = 200;
  CInstBusEnd(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstBusEnd() override;

  const std::vector<CConnectorOut*>& GetPool() const { return m_pool; }
  int32_t GetTempOffset() const { return m_tempOffset; }
  void Fit();
  void Trim();
  void Relabel();

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  void OnOutputLinksChanged(int32_t index) override;
  CConnectorOut* GetOutputConnector(int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void ResizeInSchematic(float width, float height) override;

  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  int32_t L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_BusReLink(const std::string& name, int32_t stamp, int16_t index) override;
  bool L2R_StreamIsActive(int32_t stamp, int16_t index) override;

  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;

 private:
  size_t MemberCount() const override { return m_outputs.size(); }
  void OnNamesRead() override { m_triggerStamps.assign(m_names.size(), -1); }
  // The output's type from its far end, as relabelling sets it (telling the bus of stream types).
  void TypeOutput(size_t n);
  // The member name of output n, or null past the named members.
  const std::string* NameOf(int16_t index) const;
  CConnectorIn* Bus() const { return m_inputs[1]; }
  bool HasStreamOrTemplateOutput() const;

  std::vector<CConnectorOut*> m_pool;
  std::vector<int32_t> m_triggerStamps;
  int32_t m_allocatePass = -1;
  int32_t m_tempOffset = 0;
  int32_t m_setTypePass = -1;
  int32_t m_activityPass = -1;
  bool m_active = false;
};
