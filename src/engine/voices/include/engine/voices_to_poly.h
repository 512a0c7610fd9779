#pragma once
// The voice layer of a poly section. CInstVoicesToPoly (366) turns the voice operations arriving
// on its Voices input into lanes of sound processes, four voices per process, making processes
// as they are needed, and exposes the per-voice values (pitch, note, velocity, gate, start count,
// value, second value, voice index, start number) on nine Poly outputs. CInstVoiceFilterLayer
// (488) passes voice operations on with the value replaced by a layer chosen by note and velocity
// ranges.
//
// Threads: the voice operations run on the thread that sends them (normally the audio thread,
// from a MIDI source that holds g_engineMutex); a new voice takes g_engineMutex itself. Rebuild,
// CompileVoices and ResetVoices come from the engine under g_engineMutex. A voice in a free lane
// of an existing process allocates nothing; a new process allocates its data memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/listeners.h"
#include "engine/synth_faces.h"
#include "model/inst.h"
#include "model/stream_walk.h"

class ComponentFactory;

class CInstVoicesToPoly : public CInst, public IPolyStreamStartPoint, public IPolyStartPoint {
 public:
  static constexpr int kOutputCount = 9;
  static constexpr int32_t kIsPolyProcessOffset = 4240;
  // An end point's process table holds this many: a process past it would never sound.
  static constexpr size_t kMaxProcesses = 1000;

  CInstVoicesToPoly(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstVoicesToPoly() override;

  // Voice operations (input 0).
  void L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner,
                    int16_t index) override;
  void L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                       int16_t index) override;
  void L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                       int16_t index) override;
  void L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                        int16_t index) override;
  void L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity,
                           CInst* owner, int16_t index) override;
  void L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity,
                          int16_t index) override;
  void L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value,
                              uint8_t velocity, int16_t index) override;
  void L2R_PolyVoiceEnd(int32_t stamp, int32_t voice, int16_t index) override;

  // The stream walk of the outputs.
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  int32_t R2L_GetOffset(int32_t pass, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void ReleaseVoiceById(CSoundProcess* process) override;
  void Activate() override;
  void Deactivate() override;

  // IPolyStreamStartPoint
  void Rebuild(int32_t passId) override;
  void CompileVoices(int32_t passId) override;
  void ResetVoices() override;
  void SetFloatOffset(int32_t dataOffset, float value) override;
  bool OwnsProcess(CSoundProcess* process) override;
  // IPolyStartPoint: a stream constant of the section changed.
  void SetVoiceValue(int32_t polyOffset, float value) override { SetFloatOffset(polyOffset, value); }

  // A voice source going away: its processes no longer report voice ends to it.
  void ForgetVoiceOwner(const CInst* owner);

  // For tests and the read-out.
  const std::vector<CSoundProcess*>& GetProcesses() const { return m_processes; }
  const CPolyEndPointList& GetEndPoints() const { return m_endPoints; }
  int32_t GetTemplateSize() const { return m_templateSize; }

 private:
  // A new voice in the first free lane, else in a new process.
  template <class StoreLane>
  void NewVoice(int32_t stamp, CInst* owner, StoreLane store);
  void CollectEndPoints(int32_t pass);
  int32_t NextVoiceIndexBase() const;
  static int LaneOfVoice(const CSoundProcess* process, int32_t voice);

  std::vector<CSoundProcess*> m_processes;
  CPolyEndPointList m_endPoints;
  int32_t m_offsetPass = -1;
  int32_t m_compilePass = -1;
  std::unique_ptr<uint8_t[]> m_templateRaw;
  uint8_t* m_template = nullptr;
  int32_t m_templateSize = 0;
  std::vector<int32_t> m_outOffsets;
  bool m_shortOffsetsReported = false;
  bool m_processLimitReported = false;
};

class CInstVoiceFilterLayer : public CInst {
 public:
  CInstVoiceFilterLayer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  void L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner,
                    int16_t index) override;
  void L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                       int16_t index) override;
  void L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                       int16_t index) override;
  void L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                        int16_t index) override;
  void L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity,
                           CInst* owner, int16_t index) override;
  void L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity,
                          int16_t index) override;
  void L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value,
                              uint8_t velocity, int16_t index) override;
  void L2R_PolyVoiceEnd(int32_t stamp, int32_t voice, int16_t index) override;

  // The layer value of a voice: -1 when no layer matches or none is defined.
  int32_t LayerOf(float note, int32_t velocity) const;
  int32_t GetLayerCount() const { return m_layerCount; }

 private:
  // note low, note high, velocity low, velocity high, layer values
  std::vector<int32_t> m_arrays[5];
  int32_t m_layerCount = 0;
};

// Every voices-to-poly start point of the engine forgets the voice source (its destructor calls
// this; any thread but the audio threads).
void ForgetVoiceOwnerInEngine(CSynth* engine, const CInst* owner);

// Registers 366 and 488 (ComponentFactory::AddRegistrar).
void RegisterVoiceComponentCreators(ComponentFactory& factory);
