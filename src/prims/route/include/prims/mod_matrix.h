#pragma once
// The modulation matrix (541) sums stream sources into outputs by a routing text on input 0: a
// comma-separated list of source/output index pairs, both counted from 0 ("0,0,1,0" routes
// sources 0 and 1 to output 0). Each output is the sum of its sources, written by the matrix as
// SSE code into the compiled stream code; an output without sources copies 16 zero bytes from
// data offset 4096, in the sound process's system area below the first data offset. Sources and
// outputs grow and shrink with their links, always ending in one unlinked source and output;
// connectors taken off the end wait in pools, most recently removed first. A value type turns
// the connectors into the generic Stream type (39).
//
// Records: int32 source type, int32 sources (inputs - 2), int32 outputs (outputs - 1), the
// routing text as an archive string. Counts below 0 read as 0, above the connector limit as the
// limit; a type that is no connector type as Template.
//
// Triggers, pulls and link changes run on the thread that runs the schematic; the compile passes
// under g_engineMutex, and a routing change while code runs re-links every output under one hold
// of it.
#include <cstdint>
#include <string>
#include <vector>

#include "prims/routing.h"

class CInstModMatrix final : public CInstRouteBase {
 public:
  static constexpr int kTypeId = 541;
  static constexpr int32_t kSilenceOffset = 4096;
  static constexpr int kInstructionBytes = 7;

  CInstModMatrix(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstModMatrix() override;

  const std::string& GetRoutingText() const { return m_routingText; }
  const std::vector<std::vector<int32_t>>& GetSourceRoutes() const { return m_sourceRoutes; }
  const std::vector<std::vector<int32_t>>& GetDestinationRoutes() const { return m_destinationRoutes; }
  const std::vector<int32_t>& GetOutputOffsets() const { return m_outputOffsets; }
  int32_t GetInType() const { return m_inType; }
  int32_t GetOutType() const { return m_type; }
  size_t SourceCount() const { return m_inputs.size() - 2; }
  size_t DestinationCount() const { return m_outputs.size() - 1; }

  void ResetRoutes();
  void ParseRouting(const std::string& text);
  void UpdateRouting(int32_t stamp);
  void AddFreeConnectors(bool forced);
  void TrimFreeConnectors();
  void ApplyTypes();

  CConnectorIn* GetInputConnector(int16_t index) override;
  CConnectorOut* GetOutputConnector(int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) override;
  bool L2R_StreamIsActive(int32_t stamp, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;

 private:
  // Appends one instruction (0F op 85 disp32) when it fits; a measuring pass (no buffer) counts it.
  static void Emit(uint8_t opcode, int32_t offset, uint8_t* code, int32_t& codeSize);
  void FollowLinks(int32_t type);

  std::string m_routingText;
  std::vector<std::vector<int32_t>> m_sourceRoutes;
  std::vector<std::vector<int32_t>> m_destinationRoutes;
  bool m_routesDirty = true;
  std::vector<int32_t> m_outputOffsets;
  bool m_offsetsAllocated = false;
  int32_t m_inType = kTemplate;
  int32_t m_loadedType = kTemplate;
  std::vector<CConnectorIn*> m_spareInputs;
  std::vector<CConnectorOut*> m_spareOutputs;
};
