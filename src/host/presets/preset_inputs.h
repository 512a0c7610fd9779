#pragma once
// Connector helpers that the preset components and the preset storages share, and the program
// change bracket of the storages: a suspension of the engine shaped by the change flags.
#include <cstdint>
#include <string>

#include "model/connector.h"
#include "model/inst.h"

class CSynth;

inline bool IsInputLinked(CInst& c, int index) {
  CConnectorIn* in = c.GetInputConnector(static_cast<int16_t>(index));
  return in && in->IsLinked();
}
inline float ReadFloatInput(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = c.GetInputConnector(static_cast<int16_t>(index));
  return in ? in->R2L_GetFloat(stamp) : 0.0f;
}
inline int32_t ReadIntInput(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = c.GetInputConnector(static_cast<int16_t>(index));
  return in ? in->R2L_GetInt(stamp) : 0;
}
inline std::string ReadStringInput(CInst& c, int index, int32_t stamp) {
  std::string text;
  if (CConnectorIn* in = c.GetInputConnector(static_cast<int16_t>(index))) in->R2L_GetString(text, stamp);
  return text;
}
inline bool ReadBooleanInput(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = c.GetInputConnector(static_cast<int16_t>(index));
  return in && in->R2L_GetBoolean(stamp);
}
inline void FireOutput(CInst& c, int index, int32_t stamp) {
  if (CConnectorOut* out = c.GetOutputConnector(static_cast<int16_t>(index))) out->L2R_TriggerId(stamp);
}

// The change flags of a program change (the manager's input 6, the load and import components'
// input 1): bit 0 keeps the engine's owner untold (no muting), bit 1 keeps the voices, bit 2
// re-links the stream inputs instead of recompiling when the change ends.
namespace program_change {
constexpr int32_t kKeepOwnerUntold = 1;
constexpr int32_t kKeepVoices = 2;
constexpr int32_t kReLinkOnly = 4;

// A full suspension keeps the preset components' outputs firing and ends with a recompile (or a
// re-link); a light one holds those outputs and ends without either.
void Suspend(CSynth& engine, bool full, int32_t flags);
void Resume(CSynth& engine, bool full, bool redraw, int32_t flags);
// Under the engine lock: compiling is allowed again (components answering the next trigger may
// compile), then the output fires with a new stamp.
void FireCompileReady(CInst& c, CSynth* engine, int index);
}  // namespace program_change
