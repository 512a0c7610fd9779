#pragma once
// Components that serve the schematic itself: the module help text, life-cycle triggers (about to
// close, after duplicate, after load), a timer with a period input and a marker without connectors.
#include <memory>
#include <string>

#include "engine/listeners.h"
#include "engine/windows_timer.h"
#include "model/inst.h"

// 170: its String input is the help text of the module that holds it.
class CInstMHelp : public CInst {
 public:
  static constexpr int kTypeId = 170;
  CInstMHelp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
  bool TriggerInputOnLink(int32_t) override { return false; }
  // The input text with every backslash-n turned into a line feed.
  std::string GetText();
};

// The first direct child of type 170 of the module (none in sub-modules count), and its text.
CInstMHelp* FindHelpComponent(CInstCustom* module);
std::string GetModuleHelpText(CInstCustom* module);

// 1068: when the program is about to close, reads its Boolean input as the answer and triggers.
class CInstAboutToClose : public CInst, public IAboutToCloseListener {
 public:
  static constexpr int kTypeId = 1068;
  CInstAboutToClose(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstAboutToClose() override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // A trigger on input 1 clears the answer.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void AboutToClose() override;
  bool VetoClose() override { return m_answer; }

 private:
  bool m_answer = false;
};

// 551: triggers whenever its stream refresh runs (after duplicating, pasting, making a module...).
class CInstAfterDuplicate : public CInst {
 public:
  static constexpr int kTypeId = 551;
  CInstAfterDuplicate(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y) {}
  bool TriggerInputOnLink(int32_t) override { return false; }
  void ReLinkStreamInputs() override;
};

// 258: triggers once the exported schematic has been loaded.
class CInstAfterLoad : public CInst, public IAfterLoadListener {
 public:
  static constexpr int kTypeId = 258;
  CInstAfterLoad(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstAfterLoad() override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void AfterLoad() override;
};

// 327: input 0 the period in ms, input 1 start, input 2 stop; a trigger on output 0 every period
// while running.
class CInstCustomTimer : public CInst, public IWindowsTimer, public IAboutToCloseListener {
 public:
  static constexpr int kTypeId = 327;
  CInstCustomTimer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstCustomTimer() override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void OnTimer() override;
  // The timer goes; running keeps its value (nothing restarts by itself).
  void Deactivate() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void AboutToClose() override { DeleteTimer(); }
  bool VetoClose() override { return false; }

  bool IsRunning() const { return m_running; }
  const CWindowsTimer* GetTimer() const { return m_timer.get(); }

 private:
  void DeleteTimer() { m_timer.reset(); }
  // Pulls the period and makes a timer when it is at least 1 ms.
  void RestartTimer(int32_t stamp);
  bool m_running = false;
  std::unique_ptr<CWindowsTimer> m_timer;
};

// 405: a marker: the component base only, no connectors, reacts to nothing.
class CInstLowLevel : public CInst {
 public:
  static constexpr int kTypeId = 405;
  CInstLowLevel(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
};

// The components of this file and the tickers (460, 459, 181) for the component factory; null
// for any other type id.
CInst* CreateTimeComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
