#pragma once
// Module input and output components: inside a module, each module input connector is stood
// for by one CInstAllIn (one output, which the inner components link to) and each module output
// connector by one CInstAllOut (one input, which the inner components feed). Pulls that reach a
// module input component leave the module through its module input connector; pushes that reach
// a module output component leave through its module output connector. Both take part in type
// resolution across the boundary.
#include <cstdint>
#include <string>

#include "model/module.h"

// Bits of the dynamic-type flags byte.
enum ModulePortFlag : uint8_t {
  kPortTyped = 0x01,          // the type is definite; clear: Template, following what is linked
  kPortFloatStream = 0x02,    // the type came from the generic Stream family
  kPortBooleanStream = 0x04,  // ... StreamBoolean
  kPortDoubleStream = 0x08,   // ... StreamDouble
};

class CInstAllIn : public CInst {
 public:
  // The factory's creator for every module input type id: constructs, then (with a parent)
  // adds the module input connector and lists the component in the module.
  static CInst* Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  CInstAllIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Deletes the module connector it still remembers from a removal.
  ~CInstAllIn() override;

  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void SetInIndex(int32_t index) override { m_inIndex = index; }
  void OnOutputLinksChanged(int32_t index) override;
  bool IsOutputTemplate(int16_t index) override;
  void SetOutputType(int32_t index, int32_t type) override;
  bool IsOutputStream(int16_t index) override;
  bool IsOutputStreamBoolean(int16_t index) override;
  bool IsOutputStreamDouble(int16_t index) override;
  bool CanSetOutputType(int32_t) override { return true; }
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;

  // The pulls that leave the module through its module input (module_io.cpp): the operations
  // marked P in model/inst_ops.inc.
  // ---- BEGIN generated: module-input-declarations (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  Gdiplus::StringFormat* R2L_GetStringFormat(int32_t stamp, int16_t index) override;
  CPointArray* R2L_GetPointArray(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  Gdiplus::Font* R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) override;
  Gdiplus::Bitmap* R2L_GetBitmap(int32_t stamp, int16_t index) override;
  CFrame* R2L_GetFrame(int32_t stamp, int16_t index) override;
  MemoryBlock* R2L_GetMem(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  CBitmapArray* R2L_GetBitmapArray(int32_t stamp, int16_t index) override;
  CMemArray* R2L_GetMemArray(int32_t stamp, int16_t index) override;
  float R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t index) override;
  CRectF* R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t index) override;
  uint32_t* R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t index) override;
  CIntArray* R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t index) override;
  CFloatArray* R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t index) override;
  CStringArray* R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t index) override;
  CInstCustom* R2L_GetInstCustom(int32_t stamp, int16_t index) override;
  void R2L_Invalidate(int32_t stamp, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  void R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t index) override;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
  float* R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  // ---- END generated: module-input-declarations ----

  virtual bool IsPropertyPort() { return false; }

  int32_t GetInIndex() const { return m_inIndex; }
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t f) { m_flags = f; }
  const std::string& GetConnectorName() const { return m_connectorName; }
  void SetConnectorName(std::string name) { m_connectorName = std::move(name); }
  bool IsFixedFloatStream();
  bool IsFixedBooleanStream();
  bool IsFixedDoubleStream();
  bool IsFixedStream() { return IsFixedFloatStream() || IsFixedBooleanStream() || IsFixedDoubleStream(); }
  CConnectorIn* GetRememberedConnector() const { return m_remembered; }

 private:
  CConnectorIn* ModuleConnector() const;
  void ResolveInParent();

  int m_createdTypeId;
  std::string m_connectorName;
  CConnectorIn* m_remembered = nullptr;
  int32_t m_inIndex = -1;
  uint8_t m_flags = 0;
};

class CInstAllOut : public CInst {
 public:
  static CInst* Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  CInstAllOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstAllOut() override;

  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void ReLinkStreamInputs() override;
  void SetOutIndex(int32_t index) override { m_outIndex = index; }
  void OnInputLinksChanged(int32_t index) override;
  bool IsInputTemplate(int16_t index) override;
  void SetInputType(int32_t index, int32_t type) override;
  bool IsInputStream(int16_t index) override;
  bool IsInputStreamBoolean(int16_t index) override;
  bool IsInputStreamDouble(int16_t index) override;
  bool CanSetInputType(int32_t) override { return true; }
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  bool L2R_StreamIsActive(int32_t pass, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;

  // The pushes that leave the module through its module output (module_io.cpp): the
  // operations marked P in model/inst_ops.inc.
  // ---- BEGIN generated: module-output-declarations (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
  void L2R_MidiAllNotesOff(int32_t stamp, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  void L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t index) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index, const CRectF* clip) override;
  void L2R_SetVstParameter(int32_t parameter, float value, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;
  void L2R_SetLock(bool lock, int16_t index) override;
  CParserRule* L2R_GetRule(int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_BusReLink(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
  void L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t index) override;
  void L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  int32_t L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  // ---- END generated: module-output-declarations ----

  virtual bool IsPropertyPort() { return false; }
  // As SetInputType, with the type set on the connector directly and the flags changed only when
  // asked.
  void ApplyInputType(int32_t index, int32_t type, bool updateFlags);

  int32_t GetOutIndex() const { return m_outIndex; }
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t f) { m_flags = f; }
  const std::string& GetConnectorName() const { return m_connectorName; }
  void SetConnectorName(std::string name) { m_connectorName = std::move(name); }
  bool IsFixedFloatStream();
  bool IsFixedBooleanStream();
  bool IsFixedDoubleStream();
  bool IsFixedStream() { return IsFixedFloatStream() || IsFixedBooleanStream() || IsFixedDoubleStream(); }
  CConnectorOut* GetRememberedConnector() const { return m_remembered; }

 private:
  CConnectorOut* ModuleConnector() const;
  void ResolveInParent();

  int m_createdTypeId;
  int32_t m_streamActiveStamp = -1;
  bool m_streamActive = false;
  int32_t m_typeStamp = -1;
  std::string m_connectorName;
  uint8_t m_flags = 0;
  CConnectorOut* m_remembered = nullptr;
  int32_t m_outIndex = -1;
};

// The connector type a module input / output type id fixes: Template (20) for the generic ids
// 138 and 139, -1 for an id of neither kind.
int ModuleInputTypeForId(int typeId);
int ModuleOutputTypeForId(int typeId);
