// The preset parameter component base: collection, lock, parameter indexes and the connector
// helpers the three kinds share.
#include <algorithm>

#include "engine/synth.h"
#include "host/preset_components.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "preset_inputs.h"

CInstPresetBase::CInstPresetBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// The base versions of the preset hooks do nothing: they write, read and reset no values, the host
// value is 0, the display and units texts are empty and the parameter title is the preset name.
// Each kind overrides the hooks it needs.
void CInstPresetBase::SavePresetValues(CArchive&, bool, bool) {}
void CInstPresetBase::LoadPresetValues(CArchive&, bool, int32_t) {}
void CInstPresetBase::WritePresetText(std::string&, bool) {}
void CInstPresetBase::ReadPresetText(std::string&, bool, bool) {}
void CInstPresetBase::ResetPresetValues(bool) {}
void CInstPresetBase::SetHostValue(int32_t, float) {}
float CInstPresetBase::GetHostValue(int32_t) { return 0.0f; }
std::string CInstPresetBase::GetParameterTitle(int32_t) { return GetPresetName(); }
std::string CInstPresetBase::GetParameterDisplay(int32_t) { return {}; }
std::string CInstPresetBase::GetParameterUnits(int32_t) { return {}; }
void CInstPresetBase::RestoreStoredValues(const CPresetStoredCopy&) {}

// Adds this component only when IsStoredInPresets is true; a component reached over two paths is
// pushed twice.
void CInstPresetBase::L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t) {
  if (IsStoredInPresets()) list.push_back(this);
}

void CInstPresetBase::L2R_SetLock(bool lock, int16_t) { m_locked = lock; }

// Returns -1 until a first parameter index is assigned, and an element outside 0 to count-1 falls
// back to element 0. With first index 10 and 3 values, element 2 gives 12 and element 5 gives 10.
int32_t CInstPresetBase::GetGlobalIndex(int32_t element) {
  if (m_firstParameterIndex < 0) return -1;
  if (element < 0 || element >= GetValueCount()) element = 0;
  return m_firstParameterIndex + element;
}

// The difference is taken in 64 bits so that extreme indexes cannot overflow, then clamped to the
// last element. With first index 10 and 3 values, 11 gives 1, 20 gives 2 and 9 gives -1. With no
// values, last is -1, so every index gives -1.
int32_t CInstPresetBase::GetLocalIndex(int32_t globalIndex) {
  if (m_firstParameterIndex < 0) return -1;
  const int64_t last = static_cast<int64_t>(GetValueCount()) - 1;
  const int64_t local = std::min<int64_t>(static_cast<int64_t>(globalIndex) - m_firstParameterIndex, last);
  return local < 0 ? -1 : static_cast<int32_t>(local);
}

// An unlinked flag input counts as true; a linked one is read with a new event stamp.
bool CInstPresetBase::ReadFlagInput(int index) {
  if (!IsInputLinked(*this, index)) return true;
  return ::ReadBooleanInput(*this, index, NewEventStamp());
}

float CInstPresetBase::ReadFloatInput(int index, int32_t stamp) { return ::ReadFloatInput(*this, index, stamp); }
int32_t CInstPresetBase::ReadIntInput(int index, int32_t stamp) { return ::ReadIntInput(*this, index, stamp); }
std::string CInstPresetBase::ReadStringInput(int index, int32_t stamp) { return ::ReadStringInput(*this, index, stamp); }
bool CInstPresetBase::ReadBooleanInput(int index, int32_t stamp) { return ::ReadBooleanInput(*this, index, stamp); }
void CInstPresetBase::FireOutput(int index, int32_t stamp) { ::FireOutput(*this, index, stamp); }

// Value outputs may fire only when there is an engine and it counts no preset output hold.
bool CInstPresetBase::MayFireValueOutputs() {
  CSynth* engine = GetSynth();
  return engine && engine->GetPresetOutputHoldCount() == 0;
}

// The relay goes out through input connector 0, towards the storage that drives this component;
// without that connector nothing is sent.
void CInstPresetBase::RelayAutomation(int32_t globalIndex, float value) {
  if (CConnectorIn* in = GetInputConnector(0)) in->R2L_PresetFloatAutomation(globalIndex, value);
}

void CInstPresetBase::RelayRecording(int32_t globalIndex, bool recording) {
  if (CConnectorIn* in = GetInputConnector(0)) in->R2L_PresetFloatAutomationRecording(globalIndex, recording);
}

void CInstPresetBase::RefreshPresetManagers() {
  if (CSynth* engine = GetSynth()) engine->RefreshPresetManagers();
}

// Archives older than version 147 hold the order as an int32, which becomes a float, so 3 reads as
// 3.0f; newer archives hold the float itself.
void CInstPresetBase::LoadOrderValue(CArchive& ar, int32_t version) {
  if (version < 147) {
    int32_t order;
    ar >> order;
    m_orderValue = static_cast<float>(order);
  } else {
    ar >> m_orderValue;
  }
}
