#pragma once
// Ticker components: a trigger on their output every 10, 25 or 40 ms while they belong to a
// running engine, from the central ticker of their period (engine/windows_timer.h).
#include "engine/listeners.h"
#include "engine/windows_timer.h"
#include "model/inst.h"

template <int N>
class CInstTickerBase : public CInst, public IWindowsTicker<N>, public IAboutToCloseListener {
 public:
  CInstTickerBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstTickerBase() override;

  void Deactivate() override;
  void Activate() override;
  // Joins the central ticker: only a finished component can be ticked from the UI thread.
  void OnCreated() override { JoinTicker(); }
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // A trigger with a new stamp on the first output.
  void Tick() override;
  void AboutToClose() override { LeaveTicker(); }
  bool VetoClose() override { return false; }

  CSynth* GetTickerEngine() const { return m_engine; }
  bool IsTicking() const { return m_ticking; }

 private:
  void JoinTicker();
  void LeaveTicker();
  CSynth* m_engine = nullptr;
  bool m_ticking = false;
};

class CInstTicker10 : public CInstTickerBase<10> {
 public:
  CInstTicker10(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstTickerBase<10>(typeId, engine, parent, x, y) {}
};

class CInstTicker25 : public CInstTickerBase<25> {
 public:
  CInstTicker25(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstTickerBase<25>(typeId, engine, parent, x, y) {}
};

class CInstTicker40 : public CInstTickerBase<40> {
 public:
  CInstTicker40(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstTickerBase<40>(typeId, engine, parent, x, y) {}
};

extern template class CInstTickerBase<10>;
extern template class CInstTickerBase<25>;
extern template class CInstTickerBase<40>;
