/*
 * Implements small schematic components and the factory that creates them. The help component
 * pulls a string from its first input and turns each backslash-n pair into a newline, and the
 * module helpers look for it among a module's direct children. The about-to-close and after-load
 * components register as listeners with their synth when constructed or inserted, and unregister
 * when removed or destroyed. Like the after-duplicate component, they fire their first output when
 * notified. The timer component keeps a running flag set by its trigger inputs, rebuilds its timer
 * whenever the period or the running state changes, and fires its output on each tick.
 */
#include "model/utility_components.h"

#include "model/connector.h"
#include "model/module.h"
#include "model/tickers.h"
#include "platform/diagnostics.h"

// ---- help text ----

std::string CInstMHelp::GetText() {
  std::string text;
  // Empty when the component has no inputs; otherwise the first input is pulled with a fresh event
  // stamp.
  if (!m_inputs.empty()) m_inputs[0]->R2L_GetString(text, NewEventStamp());
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n is replaced, and ++i skips the n, so a\nb becomes a, newline,
    // b. A backslash at the end, or before any other character, is copied as is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

CInstMHelp* FindHelpComponent(CInstCustom* module) {
  if (!module) return nullptr;
  // Only direct children are searched, the type id is compared before the dynamic_cast, and the
  // first match wins.
  for (CInst* child : module->GetContents().GetChildren())
    if (child->GetTypeId() == CInstMHelp::kTypeId)
      if (auto* help = dynamic_cast<CInstMHelp*>(child)) return help;
  return nullptr;
}

std::string GetModuleHelpText(CInstCustom* module) {
  CInstMHelp* help = FindHelpComponent(module);
  return help ? help->GetText() : std::string();
}

namespace {

void TriggerOutput(CInst& c, std::vector<CConnectorOut*>& outputs) {
  if (!outputs.empty()) outputs[0]->L2R_TriggerId(c.NewEventStamp());
}

}  // namespace

// ---- about to close ----

CInstAboutToClose::CInstAboutToClose(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IAboutToCloseListener(nullptr) {
  // The base is built with a null owner, so the synth is set as owner before registering.
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
}

CInstAboutToClose::~CInstAboutToClose() { IAboutToCloseListener::Unregister(); }

void CInstAboutToClose::RemoveFromSchematic() {
  // Unregistering before the base removal keeps notifications from reaching a component that is
  // out of the schematic.
  IAboutToCloseListener::Unregister();
  CInst::RemoveFromSchematic();
}

void CInstAboutToClose::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
}

void CInstAboutToClose::L2R_TriggerId(int32_t, int16_t index) {
  // A trigger on input 1 clears the answer; triggers on other inputs are ignored.
  if (index == 1) m_answer = false;
}

void CInstAboutToClose::AboutToClose() {
  // The answer is read before the output fires, so a trigger that comes back to input 1 during the
  // firing leaves false as the final answer.
  if (!m_inputs.empty()) m_answer = m_inputs[0]->R2L_GetBoolean(NewEventStamp());
  TriggerOutput(*this, m_outputs);
}

// ---- after duplicate, after load ----

void CInstAfterDuplicate::ReLinkStreamInputs() { TriggerOutput(*this, m_outputs); }

CInstAfterLoad::CInstAfterLoad(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IAfterLoadListener(nullptr) {
  SetListenerOwner(GetSynth());
  IAfterLoadListener::Register();
}

CInstAfterLoad::~CInstAfterLoad() { IAfterLoadListener::Unregister(); }

void CInstAfterLoad::RemoveFromSchematic() {
  IAfterLoadListener::Unregister();
  CInst::RemoveFromSchematic();
}

void CInstAfterLoad::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  SetListenerOwner(GetSynth());
  IAfterLoadListener::Register();
}

void CInstAfterLoad::AfterLoad() { TriggerOutput(*this, m_outputs); }

// ---- custom timer ----

CInstCustomTimer::CInstCustomTimer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IAboutToCloseListener(nullptr) {
  RegisterInParent();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
}

CInstCustomTimer::~CInstCustomTimer() {
  DeleteTimer();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
}

void CInstCustomTimer::RestartTimer(int32_t stamp) {
  DeleteTimer();
  int32_t period = m_inputs.empty() ? 0 : m_inputs[0]->R2L_GetInt(stamp);
  // The old timer is always dropped first. A new one exists only while running with a period of at
  // least 1, so a period of 0, a negative period or no input leaves the component running but
  // silent until the next period change.
  if (m_running && period >= 1) m_timer = std::make_unique<CWindowsTimer>(period, this);
}

void CInstCustomTimer::L2R_TriggerId(int32_t stamp, int16_t index) {
  switch (index) {
    case 0:  // period changed
      RestartTimer(stamp);
      break;
    case 1:  // start: counts the interval from now
      DeleteTimer();
      m_running = true;
      RestartTimer(stamp);
      break;
    case 2:  // stop
      m_running = false;
      DeleteTimer();
      break;
    default:
      break;
  }
}

void CInstCustomTimer::OnTimer() {
  if (!m_running) {
    MessageBox(nullptr, "Error: Timer trigger when inactive", "", MB_OK);
    return;
  }
  // The tick runs on the UI run loop under its lock; no view mutex is held across the trigger, so
  // that whatever the trigger reaches may take g_engineMutex.
  TriggerOutput(*this, m_outputs);
}

void CInstCustomTimer::Deactivate() {
  CInst::Deactivate();
  DeleteTimer();
}

void CInstCustomTimer::RemoveFromSchematic() {
  Deactivate();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
  CInst::RemoveFromSchematic();
}

void CInstCustomTimer::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
  RegisterInParent();
}

// ---- factory ----

CInst* CreateTimeComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  // Three ticker classes are matched by literal ids; any other unknown id gives null.
  switch (typeId) {
    case CInstMHelp::kTypeId: return new CInstMHelp(typeId, engine, parent, x, y);
    case CInstAboutToClose::kTypeId: return new CInstAboutToClose(typeId, engine, parent, x, y);
    case CInstAfterDuplicate::kTypeId: return new CInstAfterDuplicate(typeId, engine, parent, x, y);
    case CInstAfterLoad::kTypeId: return new CInstAfterLoad(typeId, engine, parent, x, y);
    case CInstCustomTimer::kTypeId: return new CInstCustomTimer(typeId, engine, parent, x, y);
    case CInstLowLevel::kTypeId: return new CInstLowLevel(typeId, engine, parent, x, y);
    case 460: return new CInstTicker10(typeId, engine, parent, x, y);
    case 459: return new CInstTicker25(typeId, engine, parent, x, y);
    case 181: return new CInstTicker40(typeId, engine, parent, x, y);
    default: return nullptr;
  }
}
