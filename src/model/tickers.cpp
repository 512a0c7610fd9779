/*
 * A component for N of 10, 25 or 40 that joins the central ticker chosen by N; each tick triggers
 * its first output with a new event stamp. Activation joins and deactivation leaves, with
 * m_ticking keeping it to one registration. Insertion into the schematic activates and then
 * registers as close listener and in the parent; removal and destruction undo these in the reverse
 * order.
 */
#include "model/tickers.h"

#include "model/connector.h"

namespace {

// Only 10, 25 and 40 are specialised; any other N would fail to link.
template <int N>
CentralTicker<IWindowsTicker<N>>& CentralTickerOf();
template <>
CentralTicker<IWindowsTicker<10>>& CentralTickerOf<10>() {
  return g_centralTicker10;
}
template <>
CentralTicker<IWindowsTicker<25>>& CentralTickerOf<25>() {
  return g_centralTicker25;
}
template <>
CentralTicker<IWindowsTicker<40>>& CentralTickerOf<40>() {
  return g_centralTicker40;
}

}  // namespace

template <int N>
CInstTickerBase<N>::CInstTickerBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IAboutToCloseListener(engine) {
  RegisterInParent();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
}

template <int N>
CInstTickerBase<N>::~CInstTickerBase() {
  // LeaveTicker returns at once when not ticking, so a deactivated ticker is not unregistered
  // twice.
  LeaveTicker();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
}

// Registers once: a ticker that joined when created and is activated again keeps one entry,
// so that it ticks once a period.
template <int N>
void CInstTickerBase<N>::JoinTicker() {
  if (m_ticking) return;
  CSynth* engine = GetSynth();
  if (!engine) return;
  m_engine = engine;
  CentralTickerOf<N>().Register(this);
  m_ticking = true;
}

template <int N>
void CInstTickerBase<N>::LeaveTicker() {
  if (!m_ticking) return;
  CentralTickerOf<N>().Unregister(this);
  m_ticking = false;
}

template <int N>
void CInstTickerBase<N>::Deactivate() {
  CInst::Deactivate();
  LeaveTicker();
}

template <int N>
void CInstTickerBase<N>::Activate() {
  JoinTicker();
}

template <int N>
void CInstTickerBase<N>::RemoveFromSchematic() {
  // Deactivating first leaves the central ticker before the listener and parent registrations go.
  Deactivate();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
  CInst::RemoveFromSchematic();
}

template <int N>
void CInstTickerBase<N>::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
  RegisterInParent();
}

template <int N>
void CInstTickerBase<N>::Tick() {
  // A ticker without outputs does nothing on a tick.
  if (m_outputs.empty()) return;
  int32_t stamp = NewEventStamp();
  m_outputs[0]->L2R_TriggerId(stamp);
}

// Explicit instantiations: only these three N are built.
template class CInstTickerBase<10>;
template class CInstTickerBase<25>;
template class CInstTickerBase<40>;
