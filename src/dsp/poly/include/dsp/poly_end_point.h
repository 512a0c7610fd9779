#pragma once
// Poly sections: the end points that close a poly section (four voices per sound process, one
// voice per SSE lane) and reduce its lanes into a mono output, and the poly impulse, a start
// point that drives a section with one process of its own.
//
// An end point lays out the poly data of its section (from 12528 in each of its processes), owns
// the section's block and init functions, keeps the section's processes in a table of at most
// kMaxProcesses data addresses, and carries a template of its own (its mono side) that the mono
// section runs once per sample: it calls the poly block function for every process and combines
// the lanes. Every operation runs under g_engineMutex (taken here or by the caller).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/code_var.h"
#include "dsp/stream_base.h"
#include "engine/listeners.h"
#include "engine/synth_faces.h"
#include "model/inst.h"
#include "model/stream_walk.h"
#include "platform/code_buffer.h"

class CCompiledCode;
class ComponentFactory;

// The note frequencies (Hz) of notes 0 to 127, built on first use: 69 is 440, each neighbour a
// twelfth-root-of-two step in double precision, stored as float.
const std::array<float, 128>& GetNoteFrequencyTable();

class CInstStreamPolyToMonoBase : public CInst, public IPolyStreamEndPoint {
 public:
  static constexpr int32_t kFirstPolyOffset = 12528;
  static constexpr int32_t kSamplePositionOffset = 4144;
  static constexpr int32_t kMaskOffset = 4176;
  static constexpr int kMaxProcesses = 1000;

  CInstStreamPolyToMonoBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamPolyToMonoBase() override;

  // IPolyStreamEndPoint
  bool IsSignalAnalyser() override { return false; }
  void SetStartPoint(IPolyStreamStartPoint* startPoint) override;
  bool IsActive() override;
  void Rebuild(int32_t stamp) override;
  void BuildPolyCode(int32_t pass) override;
  void CollectVoiceSetup(int32_t stamp, bool reset) override;
  void LayoutPolySection(int32_t pass, int32_t& cursor) override;
  int32_t GetPolyDataSize() override { return m_polyDataSize; }
  void StartVoice(int32_t stamp, CSoundProcess* process, int lane) override;
  void InitLane(int32_t stamp, CSoundProcess* process, int lane) override;
  void InitProcess(int32_t stamp, CSoundProcess* process) override;
  void SetLaneValues(int32_t stamp, CSoundProcess* process, int lane) override;
  void AddProcess(CSoundProcess* process) override;
  void FireOccupiedLanes(int32_t stamp) override;
  void InitConnectorCells(uint8_t* image, int32_t size) override;

  // The data table and count rebuilt from the process list: processes whose data memory is
  // smaller than the section's are left out (the poly code would reach past their end).
  virtual void UpdateProcessTable();
  // The variant's extra inputs bound into the mono code (nothing here).
  virtual void BindExtraInputs(int32_t /*pass*/) {}

  // CInst
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void ReLinkStreamInputs() override;
  void ReleaseVoiceById(CSoundProcess* process) override;
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  void R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;
  int32_t R2L_GetOffset(int32_t pass, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t pass, CInst* origin, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t index) override;

  // For tests and the read-out.
  CCompiledCode* GetMonoCode() const { return m_monoCode.get(); }
  const CPolyVoiceSetup& GetVoiceSetup() const { return *m_setup; }
  int GetProcessCount() const { return m_processCount; }
  size_t GetListedProcessCount() const { return m_processes.size(); }
  bool IsPolyCodeBuilt() const { return m_polyCodeBuilt; }
  int32_t GetOutputOffset() const { return m_outputOffset; }

 protected:
  // Variants: the cached template of the key (assembled on first use) becomes the mono code.
  void SetMonoTemplate(const std::string& key, const std::string& text);
  void PatchMonoAddress(const std::string& name, const void* address);
  void BindMonoVar(const std::string& name, int32_t offset);

 private:
  struct VarOwner final : IVarOwner {
    explicit VarOwner(CInst* c) : owner(c) {}
    int32_t NewEventStamp() override { return owner->NewEventStamp(); }
    CInst* owner;
  };
  // Builds one poly function into buffer (exact size); false when it did not fit.
  bool BuildFunction(int32_t pass, bool block, plat::CodeBuffer& buffer, int32_t& size);
  void WriteVoiceValues(CSoundProcess* process, int lane);
  void WriteSamplePosition(CSoundProcess* process);
  // Scratch data and the per-unit lane widths of the section (sized off the audio thread).
  void PrepareScratch();
  bool RunsOn(const CSoundProcess* process) const;

  CSynth* m_engine;
  std::unique_ptr<CPolyVoiceSetup> m_setup;
  bool m_polyCodeBuilt = false;
  std::vector<CSoundProcess*> m_processes;
  int32_t m_initCapacity = 16;
  int32_t m_blockCapacity = 16;
  int32_t m_layoutPass = -1;
  int32_t m_reLinkPass = -1;
  int32_t m_dataPass = -1;
  int32_t m_offsetChangePass = -1;
  int32_t m_compilePass = -1;
  int32_t m_polyDataSize = kFirstPolyOffset;
  std::unique_ptr<CCompiledCode> m_monoCode;
  plat::CodeBuffer m_blockCode;
  plat::CodeBuffer m_initCode;
  // Read by the mono code through "p_codeMem": the block function's entry (null: none).
  const void* m_blockEntry = nullptr;
  std::array<uint8_t*, kMaxProcesses> m_dataTable{};
  int32_t m_outputOffset = 0;
  int32_t m_processCount = 0;
  IPolyStreamStartPoint* m_startPoint = nullptr;
  VarOwner m_varOwner{this};
  bool m_tableFullReported = false;
  // Voice start: a 16-byte aligned copy of a process's data, and for every 16-byte unit of the
  // section the lane width of its cell (4; 8 for the first unit of a double cell, 0 for its second).
  std::vector<uint8_t> m_scratchRaw;
  uint8_t* m_scratch = nullptr;
  int32_t m_scratchSize = 0;
  std::vector<uint8_t> m_unitLaneSize;
};

// 8 and 1173 (packed): the masked lanes of every process summed.
class CInstStreamPolyToMono : public CInstStreamPolyToMonoBase {
 public:
  CInstStreamPolyToMono(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
};

// 1165 and 1176 (packed): as the sum, on sample indices that are multiples of the hop count.
class CInstStreamPolyToMonoHop : public CInstStreamPolyToMonoBase {
 public:
  CInstStreamPolyToMonoHop(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // The hop count's mask for an input value: 1, 2, then powers of two up to 4096, minus 1.
  static int32_t HopMask(int32_t n);
  int32_t GetHopMask() const { return m_hopMask; }

 private:
  int32_t m_hopMask = 0;
};

// 1113 and 1175 (packed): the maximum over the live lanes.
class CInstStreamPolyToMonoMax : public CInstStreamPolyToMonoBase {
 public:
  CInstStreamPolyToMonoMax(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
};

// 1112 and 1174 (packed): the minimum over the live lanes.
class CInstStreamPolyToMonoMin : public CInstStreamPolyToMonoBase {
 public:
  CInstStreamPolyToMonoMin(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
};

// 1177: the four lanes of the process that the selector (input 1, lane 0 rounded) names.
class CInstStreamPolyToMonoSelective : public CInstStreamPolyToMonoBase {
 public:
  CInstStreamPolyToMonoSelective(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void ReLinkStreamInputs() override;
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  void R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;
  void BindExtraInputs(int32_t pass) override;
};

// 36: a start point of its own. A trigger starts one process whose lane 0 runs the section;
// its output is 1.0 on the first sample of a started lane, 0.0 after.
class CInstStreamPolyImpulse : public CInstStreamBase, public IPolyStreamStartPoint {
 public:
  static constexpr int32_t kProcessSize = 120000;
  static constexpr int32_t kIsPolyProcessOffset = 4240;

  CInstStreamPolyImpulse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamPolyImpulse() override;

  // IPolyStreamStartPoint: the end points reachable downstream, collected after every compile.
  void Rebuild(int32_t pass) override { CollectEndPoints(pass); }
  void CollectEndPoints(int32_t pass);
  bool OwnsProcess(CSoundProcess* process) override;

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReleaseVoiceById(CSoundProcess* process) override;
  bool IsStarted() const { return m_started; }
  const std::vector<CSoundProcess*>& GetProcesses() const { return m_processes; }

 private:
  bool m_started = false;
  std::vector<CSoundProcess*> m_processes;
  CPolyEndPointList m_endPoints;
};

// Registers the creators of the end points and the impulse (ComponentFactory::AddRegistrar).
void RegisterPolyComponentCreators(ComponentFactory& factory);
// Adds the registrar once per process.
void InstallPolyComponents();
