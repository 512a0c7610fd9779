#pragma once
// What the connector stream walk needs from outside the model: the engine's sound processes and
// poly sections (IStreamEngine, installed once by the engine), the link snippets that sum several
// links into an input's own buffer (IStreamSnippets, the built-in snippets unless a test puts
// another provider in place) and the voice initialiser that a poly section hands to its data
// sources (CPolyVoiceSetup).
#include <cstdint>
#include <memory>
#include <vector>

#include "model/values.h"

class CCompiledCode;
class CVar;
class IVarOwner;
class IVarProcess;

// A poly start point as a stream constant sees it: it writes a value into the data of every
// running voice at a poly data offset.
class IPolyStartPoint {
 public:
  virtual void SetVoiceValue(int32_t polyOffset, float value) = 0;

 protected:
  ~IPolyStartPoint() = default;
};

// A component that keeps a voice's stages (the stream envelope): told when a voice starts in a
// lane of a process, so that it registers its release cells there.
class IPolyEnvelope {
 public:
  virtual void OnVoiceStart(int32_t stamp, CSoundProcess* process, int lane) = 0;

 protected:
  ~IPolyEnvelope() = default;
};

// The per-voice set-up of a poly section, which R2L_InitSound carries through the section's
// graph: the envelopes, the variables whose initial value each new voice gets in its lane, the
// data outputs whose constants every new voice starts with, the poly data offsets of the voice
// values (filled by the start point), the stamp of the pass that cleared it and the start point it
// belongs to. The poly section's end point owns it; every use runs under g_engineMutex.
class CPolyVoiceSetup {
 public:
  // All lists empty, offsets and pass -1, no start point, flags off.
  void Clear();
  // False unless collecting; else the envelope is listed once and true answered.
  bool AddEnvelope(IPolyEnvelope* envelope);
  void FireEnvelopes(int32_t stamp, CSoundProcess* process, int lane);
  // Every listed variable's initial value written into the lane (the process learns it once).
  void InitVariables(IVarOwner* owner, IVarProcess* process, int lane);
  // Each listed output's constant at its poly offset in a data image (of size bytes).
  void InitConnectorCells(uint8_t* data, int32_t size) const;
  void WriteConstants(uint8_t* data, int32_t size) const { InitConnectorCells(data, size); }

  std::vector<IPolyEnvelope*> envelopes;
  std::vector<CVar*> perVoiceVars;
  std::vector<CConnectorOut*> constantSources;
  int32_t passStamp = -1;
  IPolyStartPoint* startPoint = nullptr;
  bool collecting = false;
  bool reset = false;
  // Poly data offsets of the voice values, -1 for none.
  int32_t frequencyOffset = -1;
  int32_t noteOffset = -1;
  int32_t velocityOffset = -1;
  int32_t valueAOffset = -1;
  int32_t valueBOffset = -1;
  int32_t voiceNumberOffset = -1;
  // Routing components pass the request to the sources they do not route only while selectedOnly
  // is clear, and clear routed for those calls (restoring it afterwards).
  bool selectedOnly = false;
  bool routed = true;
};

// The engine side. The process calls run under g_engineMutex (the stream walk, the probe, an
// output's deletion); WritePolyVoiceValue comes from the thread of a push without it. Process
// teardown must call CConnectorBase::ForgetSoundProcess, under g_engineMutex, on every output that
// AddOutputConnector listed and before the data memory goes.
class IStreamEngine {
 public:
  // The data memory of a process (null: none).
  virtual IVarProcess* GetProcessMemory(CSoundProcess* process) = 0;
  // The process lists the output until it is torn down or the output leaves it.
  virtual void AddOutputConnector(CSoundProcess* process, CConnectorOut* output) = 0;
  // Called under g_engineMutex when an output leaves a process it was listed with (every
  // listing of the output goes).
  virtual void RemoveOutputConnector(CSoundProcess* process, CConnectorOut* output) = 0;
  virtual CSoundProcess* GetMainSoundProcess(CSynth* engine) = 0;
  // True while the engine builds poly code (the poly-build flag).
  virtual bool IsBuildingPolyCode(CSynth* engine) = 0;
  // Passes the value to the start point's SetVoiceValue while the engine lists the start point
  // (CSynth::IsPolyStartPointRegistered); the test and the write must not be split by the start
  // point's removal.
  virtual void WritePolyVoiceValue(CSynth* engine, IPolyStartPoint* startPoint, int32_t polyOffset, float value) = 0;

 protected:
  ~IStreamEngine() = default;
};

// Process-wide; null (the state until the engine installs one) means no sound process exists:
// constants stay in their records and the probe answers false.
void SetStreamEngine(IStreamEngine* engine);
IStreamEngine* GetStreamEngine();

// The link code of an input with an own buffer, as new objects the caller owns: read the first
// link into the working register, add each further one, store the sum (see asm/snippets.h).
class IStreamSnippets {
 public:
  virtual std::unique_ptr<CCompiledCode> LinkRead(int32_t sourceType, int32_t targetType, int32_t sourceOffset,
                                                  int32_t scratchOffset) = 0;
  virtual std::unique_ptr<CCompiledCode> LinkAdd(int32_t sourceType, int32_t targetType, int32_t sourceOffset,
                                                 int32_t scratchOffset) = 0;
  virtual std::unique_ptr<CCompiledCode> LinkStore(int32_t type, int32_t offset) = 0;

 protected:
  ~IStreamSnippets() = default;
};

// The built-in snippets.
IStreamSnippets& BuiltinStreamSnippets();
// The provider in force: a test's, else the built-in snippets. Wireless receivers that merge
// several senders build their link code from it too.
IStreamSnippets& ActiveStreamSnippets();
// Tests only: another provider (null restores the built-in snippets).
void SetStreamSnippetsForTests(IStreamSnippets* snippets);
