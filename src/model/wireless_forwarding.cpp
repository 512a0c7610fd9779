// Wireless forwarding: pushes that reach a sender leave from its receivers, pulls that reach a
// receiver are answered through its senders, several answers merged by the rules of the
// operation table.
#include "engine/timed_event.h"
#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/wireless.h"
#include "op_rules.h"

namespace {

CConnectorOut* OutputOfReceiver(CInstWirelessIn* receiver) { return receiver->GetOutputConnector(0); }
CConnectorIn* InputOfSender(CInstWirelessOut* sender) { return sender->GetInputConnector(0); }

}  // namespace

void CInstWirelessOut::L2R_TriggerId(int32_t stamp, int16_t) {
  CDeletionScope alive(m_deletionWatch);
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_TriggerId(stamp);
    if (alive.Deleted()) return;
  }
}

void CInstWirelessOut::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t) {
  if (IsNewEventStamp(stamp, m_lastStamp)) list.push_back(this);
}

void CInstWirelessOut::T_Event(CTimedEventBase* event, int32_t) {
  if (!event) return;
  const bool several = m_receivers.size() > 1;
  if (several) event->SaveValue();
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (several) event->RestoreValue();
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->T_Event(event);
  }
}

// Pushes leave from the receivers' outputs: in list order, in reverse order (mouse events, the
// hit test: front to back), the first receiver only, or until one answers true.
// ---- BEGIN generated: sender (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CMousePositionInfo* CInstWirelessOut::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t /*index*/) {
  return oprule::LastFirstNonNull(m_receivers, OutputOfReceiver,
                                  [&](auto& to) { return to.L2R_GetMousePositionInfo(stamp, point); },
                                  [&]() -> CMousePositionInfo* { return nullptr; });
}

void CInstWirelessOut::L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_BusTriggerId(name, stamp); },
                       [] {});
}

void CInstWirelessOut::L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_Midi(stamp, message); },
                       [] {});
}

void CInstWirelessOut::L2R_MidiAllNotesOff(int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_MidiAllNotesOff(stamp); },
                       [] {});
}

void CInstWirelessOut::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_GetGuiItems(stamp, items); },
                       [] {});
}

void CInstWirelessOut::L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_GetPresetInsts(list); },
                       [] {});
}

void CInstWirelessOut::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t /*index*/) {
  return oprule::Backwards(m_receivers, OutputOfReceiver,
                           [&](auto& to) { return to.L2R_Mouse(stamp, event); },
                           [] {});
}

void CInstWirelessOut::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t /*index*/, const CRectF* clip) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_Draw(stamp, g, x, y, scale, clip); },
                       [] {});
}

void CInstWirelessOut::L2R_SetVstParameter(int32_t parameter, float value, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_SetVstParameter(parameter, value); },
                       [] {});
}

void CInstWirelessOut::L2R_SetNProgs(int32_t count, int16_t /*index*/, bool clear) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_SetNProgs(count, clear); },
                       [] {});
}

void CInstWirelessOut::L2R_SetCurrentProg(int32_t program, int16_t /*index*/, bool forced) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_SetCurrentProg(program, forced); },
                       [] {});
}

void CInstWirelessOut::L2R_ClearCurrentProg(int16_t /*index*/, bool fire) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_ClearCurrentProg(fire); },
                       [] {});
}

void CInstWirelessOut::L2R_SaveCurrentProg(int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_SaveCurrentProg(); },
                       [] {});
}

void CInstWirelessOut::L2R_SetLock(bool lock, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_SetLock(lock); },
                       [] {});
}

CParserRule* CInstWirelessOut::L2R_GetRule(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_GetRule(stamp); },
                       [&]() -> CParserRule* { return nullptr; });
}

void CInstWirelessOut::L2R_StreamReLink(int32_t pass, bool flag, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_StreamReLink(pass, flag); },
                       [] {});
}

void CInstWirelessOut::L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_OffsetChange(stamp, origin); },
                       [] {});
}

void CInstWirelessOut::L2R_BusReLink(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_BusReLink(name, stamp); },
                       [] {});
}

void CInstWirelessOut::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_BusOffsetChange(name, stamp, origin); },
                       [] {});
}

void CInstWirelessOut::L2R_ViewAreaChanged(int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_ViewAreaChanged(stamp); },
                       [] {});
}

void CInstWirelessOut::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_VoiceNew(stamp, voice, note, velocity, value, owner); },
                       [] {});
}

void CInstWirelessOut::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_VoiceAttack(stamp, voice, note, velocity, value); },
                       [] {});
}

void CInstWirelessOut::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_VoiceUpdate(stamp, voice, note, velocity, value); },
                       [] {});
}

void CInstWirelessOut::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_VoiceRelease(stamp, voice, note, velocity, value); },
                       [] {});
}

bool CInstWirelessOut::L2R_StreamIsActive(int32_t pass, int16_t /*index*/) {
  return oprule::Any(m_receivers, OutputOfReceiver,
                     [&](auto& to) { return to.L2R_StreamIsActive(pass); },
                     [&]() -> bool { return false; });
}

void CInstWirelessOut::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_GetPolyStreamEndPoints(stamp, list); },
                       [] {});
}

void CInstWirelessOut::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  return oprule::Every(m_receivers, OutputOfReceiver,
                       [&](auto& to) { return to.L2R_BusGetPolyStreamEndPoints(name, stamp, list); },
                       [] {});
}
// clang-format on
// ---- END generated: sender ----

CSchematicControlArea* CInstWirelessIn::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  CSynth* synth = GetSynth();
  CSchematicControlArea* first = nullptr;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    CSchematicControlArea* a = in ? in->R2L_GetWndArea(stamp, area, factor) : nullptr;
    if (!a) continue;
    CInstModuleGui* clicked = synth && g_controlAreaPanel ? EngineView().GetLastMouseModuleGui(synth) : nullptr;
    if (clicked && g_controlAreaPanel(a) == clicked)
      return a;
    if (!first) first = a;
  }
  return first;
}

CConnectorIn* CInstWirelessIn::SenderInput(size_t i) const {
  return i < m_senders.size() ? m_senders[i]->GetInputConnector(0) : nullptr;
}

void CInstWirelessIn::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out.clear();
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_GetString(out, stamp);
    return;
  }
  std::string part;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    in->R2L_GetString(part, stamp);
    out += part;
  }
}

void CInstWirelessIn::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t) {
  out.clear();
  std::string part;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    in->R2L_BusGetString(part, name, stamp);
    out += part;
  }
}

// Pulls are answered through the senders' inputs: one sender answers alone; several are summed
// (floats in single precision), joined by OR, merged element-wise into the receiver's own lists,
// all asked, or the first asked.
// ---- BEGIN generated: receiver (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
void CInstWirelessIn::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusInitSound(name, stamp, setup); },
                       [] {});
}

void CInstWirelessIn::R2L_CaptureMouse(int32_t stamp, CLink* /*link*/, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_CaptureMouse(stamp); },
                       [] {});
}

void CInstWirelessIn::R2L_ReleaseMouse(int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_ReleaseMouse(stamp); },
                       [] {});
}

bool CInstWirelessIn::R2L_GetBoolean(int32_t stamp, int16_t /*index*/) {
  return oprule::Any(m_senders, InputOfSender,
                     [&](auto& to) { return to.R2L_GetBoolean(stamp); },
                     [&]() -> bool { return false; });
}

int32_t CInstWirelessIn::R2L_GetInt(int32_t stamp, int16_t /*index*/) {
  return oprule::SoleOrSum<uint32_t>(m_senders, InputOfSender,
                                     [&](auto& to) { return to.R2L_GetInt(stamp); },
                                     [&]() -> int32_t { return 0; });
}

float CInstWirelessIn::R2L_GetFloat(int32_t stamp, int16_t /*index*/) {
  return oprule::SoleOrSum<float>(m_senders, InputOfSender,
                                  [&](auto& to) { return to.R2L_GetFloat(stamp); },
                                  [&]() -> float { return 0.0f; });
}

CRectF* CInstWirelessIn::R2L_GetArea(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetArea(stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

Gdiplus::StringFormat* CInstWirelessIn::R2L_GetStringFormat(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetStringFormat(stamp); },
                       [&]() -> Gdiplus::StringFormat* { return nullptr; });
}

uint32_t* CInstWirelessIn::R2L_GetColor(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetColor(stamp); },
                       [&]() -> uint32_t* { return nullptr; });
}

Gdiplus::Pen* CInstWirelessIn::R2L_GetPen(int32_t stamp, float widthFactor, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetPen(stamp, widthFactor); },
                       [&]() -> Gdiplus::Pen* { return nullptr; });
}

Gdiplus::Font* CInstWirelessIn::R2L_GetFont(int32_t stamp, float sizeFactor, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetFont(stamp, sizeFactor); },
                       [&]() -> Gdiplus::Font* { return nullptr; });
}

Gdiplus::Bitmap* CInstWirelessIn::R2L_GetBitmap(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetBitmap(stamp); },
                       [&]() -> Gdiplus::Bitmap* { return nullptr; });
}

MemoryBlock* CInstWirelessIn::R2L_GetMem(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetMem(stamp); },
                       [&]() -> MemoryBlock* { return nullptr; });
}

CIntArray* CInstWirelessIn::R2L_GetIntArray(int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_GetIntArray(stamp); },
                             [&]() -> CIntArray* { return nullptr; },
                             [this]() -> auto& { return Stream().ints; },
                             oprule::HoldNothing);
}

CFloatArray* CInstWirelessIn::R2L_GetFloatArray(int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_GetFloatArray(stamp); },
                             [&]() -> CFloatArray* { return nullptr; },
                             [this]() -> auto& { return Stream().floats; },
                             oprule::HoldNothing);
}

CStringArray* CInstWirelessIn::R2L_GetStringArray(int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_GetStringArray(stamp); },
                             [&]() -> CStringArray* { return nullptr; },
                             [this]() -> auto& { return Stream().strings; },
                             oprule::HoldNothing);
}

CBitmapArray* CInstWirelessIn::R2L_GetBitmapArray(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetBitmapArray(stamp); },
                       [&]() -> CBitmapArray* { return nullptr; });
}

CMemArray* CInstWirelessIn::R2L_GetMemArray(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetMemArray(stamp); },
                       [&]() -> CMemArray* { return nullptr; });
}

float CInstWirelessIn::R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::SoleOrSum<float>(m_senders, InputOfSender,
                                  [&](auto& to) { return to.R2L_BusGetFloat(name, stamp); },
                                  [&]() -> float { return 0.0f; });
}

int32_t CInstWirelessIn::R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::SoleOrSum<uint32_t>(m_senders, InputOfSender,
                                     [&](auto& to) { return to.R2L_BusGetInt(name, stamp); },
                                     [&]() -> int32_t { return 0; });
}

CRectF* CInstWirelessIn::R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusGetArea(name, stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

uint32_t* CInstWirelessIn::R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusGetColor(name, stamp); },
                       [&]() -> uint32_t* { return nullptr; });
}

Gdiplus::Pen* CInstWirelessIn::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusGetPen(name, stamp, widthFactor); },
                       [&]() -> Gdiplus::Pen* { return nullptr; });
}

CIntArray* CInstWirelessIn::R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_BusGetIntArray(name, stamp); },
                             [&]() -> CIntArray* { return nullptr; },
                             [this]() -> auto& { return Stream().ints; },
                             oprule::HoldNothing);
}

CFloatArray* CInstWirelessIn::R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_BusGetFloatArray(name, stamp); },
                             [&]() -> CFloatArray* { return nullptr; },
                             [this]() -> auto& { return Stream().floats; },
                             oprule::HoldNothing);
}

CStringArray* CInstWirelessIn::R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::MergedLists(m_senders, InputOfSender,
                             [&](auto& to) { return to.R2L_BusGetStringArray(name, stamp); },
                             [&]() -> CStringArray* { return nullptr; },
                             [this]() -> auto& { return Stream().strings; },
                             oprule::HoldNothing);
}

CInstCustom* CInstWirelessIn::R2L_GetInstCustom(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetInstCustom(stamp); },
                       [&]() -> CInstCustom* { return nullptr; });
}

void CInstWirelessIn::R2L_Invalidate(int32_t stamp, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_Invalidate(stamp); },
                       [] {});
}

void CInstWirelessIn::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_InvalidateArea(stamp, area); },
                       [] {});
}

void CInstWirelessIn::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_PresetFloatAutomation(parameter, value); },
                       [] {});
}

void CInstWirelessIn::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_PresetFloatAutomationRecording(parameter, recording); },
                       [] {});
}

CRectF* CInstWirelessIn::R2L_GetViewArea(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetViewArea(stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

void CInstWirelessIn::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t /*index*/) {
  return oprule::Every(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusSetInOutType(name, stamp, type); },
                       [] {});
}

float* CInstWirelessIn::R2L_GetColourMatrix(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetColourMatrix(stamp); },
                       [&]() -> float* { return nullptr; });
}

float* CInstWirelessIn::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusGetColourMatrix(name, stamp); },
                       [&]() -> float* { return nullptr; });
}

CInstModuleGui* CInstWirelessIn::R2L_GetModuleGui(int32_t stamp, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_GetModuleGui(stamp); },
                       [&]() -> CInstModuleGui* { return nullptr; });
}

void CInstWirelessIn::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  return oprule::First(m_senders, InputOfSender,
                       [&](auto& to) { return to.R2L_BusGetPolyStreamEndPoints(name, stamp, list); },
                       [] {});
}
// clang-format on
// ---- END generated: receiver ----
