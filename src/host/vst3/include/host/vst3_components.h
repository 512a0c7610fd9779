#pragma once
// Three components by which a schematic learns about its plug-in host and tells it something back:
// the host information (type 1117), the delay compensation (453) and the editor state (476).
// UI thread unless a function says otherwise.
#include <cstdint>
#include <string>

#include "model/inst.h"

class ComponentFactory;
class CSynth;

// Outputs 0 (vendor) and 1 (product) String, 2 Int (version): the host's values once the host has
// set them (process-wide, SetHostInfoStrings), else the values of inputs 0, 1 and 2 passed
// through. Listed process-wide while active.
class CInstVstHostInfo : public CInst {
 public:
  static constexpr int kTypeId = 1117;
  CInstVstHostInfo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstVstHostInfo() override;
  void Activate() override;
  void Deactivate() override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Input 0 Int: the schematic's latency in samples, reported to the host on every trigger.
class CInstVSTDelayCompensation : public CInst {
 public:
  static constexpr int kTypeId = 453;
  CInstVSTDelayCompensation(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Reads input 0 the first time and keeps it.
  int32_t GetLatency();
  // Any thread that triggers it: reads input 0, keeps it and reports it (run modes 1 to 3 through
  // the engine's host latency, 4 and 5 through the host callback with code 9).
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  int32_t m_latency = 0;
  bool m_latencyRead = false;
};

// Output 0 Boolean: whether the plug-in's editor is open (the engine keeps the state).
class CInstVSTEditorOpen : public CInst {
 public:
  static constexpr int kTypeId = 476;
  CInstVSTEditorOpen(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstVSTEditorOpen() override;
  void Activate() override;
  void Deactivate() override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
};

// The editor opened or closed: stores the state and, when it changed and components listen,
// triggers output 0 of each in list order with one new stamp taken from the first.
void NotifyEditorOpen(CSynth* engine, bool open);

// The component factory's registrar for the three classes (ComponentFactory::AddRegistrar).
void RegisterVst3ComponentCreators(ComponentFactory& factory);
