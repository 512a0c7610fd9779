#pragma once
// One running instance of compiled stream code: the data memory that the generated code reads
// and writes for up to four voices at once (one voice per SSE lane), the voice data of each lane,
// the envelope stage variables that decide when a released voice has died away, and the lists
// of everything that refers to the process. Threads: the compiling thread or the thread that
// delivers voice events (the audio thread in the plug-ins).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "asm/code_var.h"

class CSynth;
class CInst;
class CConnectorBase;

// An envelope's stage value (a float in the data memory) and its fast-release word (may be null).
struct CReleaseAddress {
  float* stage = nullptr;
  uint32_t* fastRelease = nullptr;
};

// The start count shared by every sound process of the process (under g_engineMutex).
extern float g_voiceStartCounter;
void ResetVoiceStartCounterForTests();

class CSoundProcess : public IVarProcess {
 public:
  // Offsets written by the process, each four 32-bit lanes.
  static constexpr int32_t kGateOffset = 4112;
  static constexpr int32_t kTriggerOffset = 4128;
  static constexpr int32_t kMaskOffset = 4176;
  static constexpr int32_t kGlobalIdOffset = 4192;
  // The data memory always covers the whole system-name area, whatever the creator asks for.
  static constexpr int32_t kMinimumDataSize = 4256;
  static constexpr float kRestartStage = 1.0f;
  static constexpr float kReleaseStage = 4.0f;
  static constexpr float kFinishedStage = 4.5f;

  // Zero-filled data memory aligned to 16 bytes; all lanes ended.
  CSoundProcess(CSynth* engine, int32_t dataSize);
  virtual ~CSoundProcess();
  CSoundProcess(const CSoundProcess&) = delete;
  CSoundProcess& operator=(const CSoundProcess&) = delete;

  // IVarProcess
  uint8_t* VarDataMemory() override { return m_data; }
  int32_t VarDataSize() const override { return m_dataSize; }
  void AddVar(CVar* var) override;
  void RemoveVar(CVar* var) override;

  uint8_t* GetDataMemory() const { return m_data; }
  int32_t GetDataSize() const { return m_dataSize; }
  CSynth* GetEngine() const { return m_engine; }

  void SetVoiceOwner(CInst* owner) { m_voiceOwner = owner; }
  CInst* GetVoiceOwner() const { return m_voiceOwner; }
  // The outputs whose stream constants live in this data memory (under g_engineMutex). Each is
  // listed once; every teardown tells the listed ones to forget the process.
  void AddOutputConnector(CConnectorBase* connector);
  void RemoveOutputConnector(CConnectorBase* connector);
  bool ListsOutputConnector(const CConnectorBase* connector) const;
  void AddListener(CInst* component);
  // A listener that goes away before the process (a poly end point being destroyed).
  void RemoveListener(CInst* component);
  void SetAcceptStageVariables(bool on) { m_acceptStages = on; }
  // Set by the caller of R2L_InitData (on at creation); routing components keep it for the sources
  // they route and clear it for the others while they pass the request on, then restore it.
  void SetInitFlag(bool on) { m_initFlag = on; }
  bool GetInitFlag() const { return m_initFlag; }
  bool GetAcceptStageVariables() const { return m_acceptStages; }
  void AddReleaseAddress(float* stage, int lane, bool decidesEnd, uint32_t* fastRelease);

  void StartLane(int lane, int16_t note, int16_t velocity, int32_t value, float pitch, float second);
  void UpdateLane(int lane, int16_t note, int16_t velocity, int32_t value, float pitch, float second);
  void ActivateLane(int lane, bool registerWithEngine);
  void GateOffLane(int lane);
  void ForceReleaseStage(int lane);
  int FindEndedLane() const;
  int FindLaneOfVoice(int32_t voice) const;
  // Once per block for every process on the engine's list; may delete this process (when all
  // four lanes have ended), so the caller must not touch it afterwards.
  void UpdateLanes(int sampleCount);
  // Detaches everything that refers to the process; keeps the process and its lanes.
  void Reset(CInst* skip);
  // Reset, the end of every lane's voice, and the deletion of the process.
  void ReleaseAll(CInst* skip);

  struct Lane {
    int16_t note = 1;
    int32_t voice = 0;  // the voice owner's id of the voice, 0 for none
    int16_t velocity = 100;
    float pitch = 0.0f;
    float second = 0.0f;
    float value = 0.0f;
    float voiceIndex = 0.0f;
    bool active = false;
    bool ended = true;
    std::vector<CReleaseAddress> stages[2];  // bank 0 decides the end of the voice
  };
  Lane& GetLane(int lane) { return m_lanes[static_cast<size_t>(lane & 3)]; }
  const Lane& GetLane(int lane) const { return m_lanes[static_cast<size_t>(lane & 3)]; }
  void SetVoice(int lane, int32_t voice) { GetLane(lane).voice = voice; }
  void SetVoiceIndex(int lane, float index) { GetLane(lane).voiceIndex = index; }

  // The lane's 32-bit word at a system offset.
  uint32_t LaneWord(int32_t offset, int lane) const;
  float LaneFloat(int32_t offset, int lane) const;

 private:
  void SetLaneWord(int32_t offset, int lane, uint32_t bits);
  void SetLaneFloat(int32_t offset, int lane, float value);
  void NewGlobalId(int lane);
  void RestartStages(int lane);
  void EndLane(int lane);
  void Detach(CInst* skip);
  void ForgetOutputConnectors();

  CSynth* m_engine;
  CInst* m_voiceOwner = nullptr;
  std::unique_ptr<uint8_t[]> m_raw;
  uint8_t* m_data = nullptr;
  int32_t m_dataSize = 0;
  std::array<Lane, 4> m_lanes;
  std::vector<CInst*> m_listeners;
  std::vector<CConnectorBase*> m_outputConnectors;
  std::vector<CVar*> m_vars;
  bool m_acceptStages = true;
  bool m_initFlag = true;
};
