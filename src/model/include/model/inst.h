#pragma once
// The component base: every primitive and every module derives from CInst. It owns its input
// and output connectors, knows its parent module, its primitive symbol, its label and its grid
// position, and declares the component operations (the table in model/inst_ops.inc), whose base
// behaviour answers a neutral value unless inst.cpp says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "model/values.h"

class CPrimitiveSymbol;

class CInst {
 public:
  // The engine argument is for subclasses; the base always asks its parent module (GetSynth).
  CInst(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  CInst(const CInst&) = delete;
  CInst& operator=(const CInst&) = delete;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QX_BASE_N(RET, NAME, PARAMS, NEUTRAL) \
  virtual RET NAME PARAMS { return NEUTRAL; }
#define QX_BASE_C(RET, NAME, PARAMS, NEUTRAL) virtual RET NAME PARAMS;
#define QX_CORE(B, RET, NAME, PARAMS, NEUTRAL) QX_BASE_##B(RET, NAME, PARAMS, NEUTRAL)
#define QX_PUSH(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) QX_BASE_##B(RET, NAME, IP, NEUTRAL)
#define QX_PULL(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) QX_BASE_##B(RET, NAME, IP, NEUTRAL)
#define QX_EVENT(B, RET, NAME, PARAMS, NEUTRAL) QX_BASE_##B(RET, NAME, PARAMS, NEUTRAL)
  // Deletes the inputs, then the outputs (each deletes the links still attached).
  virtual ~CInst();
#include "model/inst_ops.inc"
#undef QX_CORE
#undef QX_PUSH
#undef QX_PULL
#undef QX_EVENT
#undef QX_BASE_N
#undef QX_BASE_C
#pragma GCC diagnostic pop

  // Event stamps. With an engine: the engine's counter, incremented first. Without: the
  // process-wide fallback counter, returned then incremented.
  int32_t NewEventStamp();
  // False when the stamp equals the field; otherwise stores it and answers true.
  static bool IsNewEventStamp(int32_t stamp, int32_t& lastStamp) {
    if (stamp == lastStamp) return false;
    lastStamp = stamp;
    return true;
  }
  // Outside trigger-limit mode 1 (and with an engine) writes a new stamp into the field.
  int32_t RenewEventStamp(int32_t& stamp);
  // The trigger-limit mode is not 1 (the engine's, or the setting without an engine).
  bool IsStampRenewalOn();
  // True without an engine, else while the engine's fan-out counter is above 0.
  bool IsDuringFanOut();
  void RegisterInSynthList();
  void RegisterInParent();
  void UnregisterFromParent();
  bool IsSynthClosing();
  // Hands a state change to the engine's run-time window (none is open in this build's tests).
  void PostStateDataToEditor(CStateData* data);
  void LockViewMutex();
  void UnlockViewMutex();
  // The symbol defines a connector of this connector type.
  bool SymbolHasConnectorId(int id) const;
  bool IsDescendantOf(const CInstCustom* module) const;
  // Module support: the component bears the type id (0 without a symbol); at least one input and
  // one output, all Mono, Stream or Midi; exactly a Midi input and two Mono or Stream outputs.
  bool IsOfType(int typeId) const { return GetTypeId() == typeId; }
  bool HasOnlyMonoOrMidiConnectors() const;
  bool IsMidiToMonoAdapter() const;

  // Fields.
  int GetTypeId() const;
  CPrimitiveSymbol* GetSymbol() const { return m_symbol; }
  CInstCustom* GetParent() const { return m_parent; }
  void SetParent(CInstCustom* p) { m_parent = p; }
  const std::string& GetLabel() const { return m_label; }
  void SetLabel(std::string label) { m_label = std::move(label); }
  int16_t GetIndexInParent() const { return m_indexInParent; }
  void SetIndexInParent(int16_t i) { m_indexInParent = i; }
  void SetPosition(int x, int y) {
    m_x = static_cast<uint16_t>(x);
    m_y = static_cast<uint16_t>(y);
  }
  CSoundProcess* GetSoundProcess() const { return m_soundProcess; }
  void SetSoundProcess(CSoundProcess* p) { m_soundProcess = p; }
  int32_t GetLastRelinkStamp() const { return m_lastRelinkStamp; }
  std::vector<CConnectorIn*>& Inputs() { return m_inputs; }
  std::vector<CConnectorOut*>& Outputs() { return m_outputs; }
  size_t GetInputCount() const { return m_inputs.size(); }
  size_t GetOutputCount() const { return m_outputs.size(); }

 protected:
  std::vector<CConnectorIn*> m_inputs;
  std::vector<CConnectorOut*> m_outputs;
  CInstCustom* m_parent;
  CPrimitiveSymbol* m_symbol = nullptr;
  std::string m_label;
  int32_t m_lastRelinkStamp = -1;
  int16_t m_indexInParent = -1;
  uint16_t m_x;
  uint16_t m_y;
  CSoundProcess* m_soundProcess = nullptr;
};

// Connectors built from a symbol's definitions: owner, index, the offsets (truncated to whole
// grid units) and the definition's type. Appended to the owner's lists.
void CreateInputConnectors(const CPrimitiveSymbol& symbol, CInst& owner);
void CreateOutputConnectors(const CPrimitiveSymbol& symbol, CInst& owner);

// The cursor resource of a hit-test cursor kind (0 is the system arrow).
int CursorIdForKind(int kind);

// Process-wide: schematic boxes and connectors draw a shadow layer while this is on.
extern bool g_drawShadows;

// Tests only: the fallback event-stamp counter back to 0.
void ResetFallbackEventStampForTests();
