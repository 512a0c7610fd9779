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
class IVarProcess;

// A poly start point as a stream constant sees it: it writes a value into the data of every
// running voice at a poly data offset.
class IPolyStartPoint {
 public:
  virtual void SetVoiceValue(int32_t polyOffset, float value) = 0;

 protected:
  ~IPolyStartPoint() = default;
};

// The object that R2L_InitSound carries to a data output of a poly section: the data outputs
// whose constants every new voice starts with, the stamp of its current pass and the start point
// it belongs to. The poly section owns it.
class CPolyVoiceSetup {
 public:
  // Writes each listed output's constant at its poly offset into a new voice's data memory.
  void WriteConstants(uint8_t* data, int32_t size) const;

  std::vector<CConnectorOut*> constantSources;
  int32_t passStamp = -1;
  IPolyStartPoint* startPoint = nullptr;
  // Code variables whose initial value every new voice starts with (duplicates are not filtered).
  std::vector<CVar*> voiceVariables;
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
