#pragma once
// The selector (137; 444 makes a 137) passes one of its generic inputs to its output by the index
// on input 0; the multiplexer (149) sends its generic input to one of its outputs by the index.
// The generic side (the selector's inputs 1..N, the multiplexer's outputs) follows the links and
// always ends in one unlinked, Template-typed connector; connectors taken off the end wait in a
// pool and come back, last removed first, before new ones are made. At most 32768 connectors on
// that side (a link record stores a 16-bit index), the last one staying free.
//
// For stream types the routing is part of the compiled code: the output's offset is the selected
// source's (the multiplexer's other outputs read a zero variable of its own), and an index change
// while code runs re-binds the readers and rebuilds the sections under g_engineMutex, held once
// for every output, so no block runs with the routing half changed.
//
// Records: int32 generic count (selector: inputs − 2; multiplexer: outputs − 1), int32 type. A
// type that is no connector type reads as Template; a count below 0 as 0, above the connector
// limit as the limit.
//
// Triggers, pulls and link changes run on whichever thread runs the schematic; the compile passes
// on the compiling thread under g_engineMutex.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/code_var.h"
#include "model/inst.h"
#include "prims/route_ops.h"

class CInstRouteBase : public CInst {
 public:
  static constexpr int32_t kTemplate = 20;
  // Connectors on the growing side, the free one included.
  static constexpr size_t kMaxGenericConnectors = 32768;

  int32_t GetIndex() const { return m_index; }
  int32_t GetRoutedType() const { return m_type; }
  bool IsStreamType() const;
  // The stream offsets were laid out at least once.
  bool HasAllocatedOffsets() const { return m_allocateStamp != -1; }
  // A stored type: itself when it names a connector type (0 excluded), else Template.
  static int32_t LoadedType(int32_t type);

  CRectF GetSchematicRect(float zoom) override;

 protected:
  CInstRouteBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // The new index from input 0 (read as int with the stamp) limited to 0..last; 0 for an empty
  // range or a value below 1. True when it changed (stored, the box redrawn when shown).
  bool ReadIndex(int32_t stamp, int32_t last);
  // The engine exists and does not suppress recompiling.
  bool CanReLink();
  void RedrawBox();
  // Whether any output's stream is active, asked once per stamp (later calls with the same stamp
  // answer the first result).
  bool AnyOutputActive(int32_t stamp);

  int32_t m_index = 0;
  int32_t m_type = kTemplate;
  int32_t m_activityStamp = -1;
  bool m_active = false;
  int32_t m_allocateStamp = -1;
  int32_t m_initDataStamp = -1;
  int32_t m_compileStamps[4] = {-1, -1, -1, -1};
  int32_t m_endPointStamp = -1;
  int32_t m_reLinkStamp = -1;
};

class CInstSelector final : public CInstRouteBase {
 public:
  static constexpr int kTypeId = 137;
  CInstSelector(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstSelector() override;

  // The selected generic input (input m_index + 1; the last one while the index waits for its
  // next update after the inputs shrank).
  CConnectorIn* SelectedInput() const {
    return m_inputs[std::min(static_cast<size_t>(m_index) + 1, m_inputs.size() - 1)];
  }
  const std::vector<CConnectorIn*>& GetPool() const { return m_pool; }
  size_t GetGenericCount() const { return m_inputs.size() - 1; }

  // The index from input 0 with the stamp: 0 to inputs − 3.
  bool UpdateIndex(int32_t stamp);
  void AddFreeInput();
  void TrimFreeInputs();
  void ApplyType();
  // Every generic input but the last, and output 0, take the stream type (passed upstream).
  void SetStreamType(int32_t stamp, int32_t type);

  std::string GetDisplayName() override;
  void ReLinkStreamInputs() override;
  CConnectorIn* GetInputConnector(int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  QX_ROUTE_PULLS(QX_ROUTE_DECLARE)
  QX_ROUTE_PUSHES(QX_ROUTE_DECLARE)
  void L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;
  void L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize,
                      int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;

  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  bool L2R_StreamIsActive(int32_t stamp, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) override;

 private:
  bool IsSelected(int16_t index) const { return index == m_index + 1; }
  void CheckFreeType();
  // Under g_engineMutex: output 0 re-binds to the selected source, then (unless recompiling is
  // suppressed) the sections behind it rebuild with a new stamp.
  void ReRoute(int32_t stamp);

  std::vector<CConnectorIn*> m_pool;
  int32_t m_initSoundStamp = -1;
  int32_t m_offsetChangeStamp = -1;
};

class CInstMultiplexer final : public CInstRouteBase {
 public:
  static constexpr int kTypeId = 149;
  CInstMultiplexer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstMultiplexer() override;

  CConnectorOut* SelectedOutput() const {
    return m_outputs[std::min(static_cast<size_t>(m_index), m_outputs.size() - 1)];
  }
  CConnectorIn* ValueInput() const { return m_inputs[1]; }
  const std::vector<CConnectorOut*>& GetPool() const { return m_pool; }
  const CVarDouble& GetZero() const { return m_zero; }

  // The index from input 0 with the stamp: 0 to outputs − 2. When it changed, for a stream type
  // with offsets laid out, every output re-binds (under g_engineMutex).
  bool UpdateIndex(int32_t stamp);
  void AddFreeOutput();
  void TrimFreeOutputs();
  void ApplyType();

  std::string GetDisplayName() override;
  void ReLinkStreamInputs() override;
  CConnectorOut* GetOutputConnector(int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  QX_ROUTE_PULLS(QX_ROUTE_DECLARE)
  QX_ROUTE_PUSHES(QX_ROUTE_DECLARE)
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize,
                      int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;

  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  bool L2R_StreamIsActive(int32_t stamp, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                     int16_t index) override;
  void L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) override;

 private:
  struct ZeroOwner final : IVarOwner {
    explicit ZeroOwner(CInst* c) : owner(c) {}
    int32_t NewEventStamp() override { return owner->NewEventStamp(); }
    CInst* owner;
  };
  void CheckFreeType();

  std::vector<CConnectorOut*> m_pool;
  CVarDouble m_zero{"zero"};
  ZeroOwner m_zeroOwner{this};
};
