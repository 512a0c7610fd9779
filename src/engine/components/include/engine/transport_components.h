#pragma once
// The components that bring the host transport into the schematic: the tempo (type 474), the time
// signature (495) and the playing state (475).
#include <cstdint>

#include "engine/host_transport.h"
#include "engine/synth_faces.h"
#include "engine/timed_event.h"
#include "model/inst.h"
#include "model/tickers.h"

// Output 1 (Float): the host tempo, triggered with the change id when it changes.
class CInstTempo : public CInst, public IPlaybackInfoListener {
 public:
  static constexpr int kTypeId = 474;
  CInstTempo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstTempo() override;
  void Deactivate() override;
  void Activate() override;
  void PlaybackInfoChanged(int category, int32_t changeId) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
};

// Outputs 1 and 2 (Float): numerator and denominator; in run modes 4 and 5 output 3 (Int).
class CInstTimeSignature : public CInst, public IPlaybackInfoListener {
 public:
  static constexpr int kTypeId = 495;
  CInstTimeSignature(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstTimeSignature() override;
  void Deactivate() override;
  void Activate() override;
  void PlaybackInfoChanged(int category, int32_t changeId) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 private:
  void Listen(bool on);
};

// The script value a playing-state change delivers on the Value output: 2 true, 0 false.
class CTimedEventScriptBool : public CTimedEventValue {
 public:
  CTimedEventScriptBool(CInst* owner, double time, bool value) : CTimedEventValue(owner, time), m_value(value ? 2 : 0) {}
  int32_t GetScriptValue() const { return m_value; }

 private:
  int32_t m_value;
};

// Output 1 (Boolean): playing; output 2 (Value): playing as a script value at its sample;
// output 3 (Trigger): all sound off more than 100 ms after the tick that saw a stop.
class CInstIsPlayingBool : public CInstTicker10, public IPlayingStateReceiver {
 public:
  static constexpr int kTypeId = 475;
  CInstIsPlayingBool(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstIsPlayingBool() override;
  void Deactivate() override;
  void Activate() override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  void Tick() override;
  void PlayingStateChanged(bool playing) override;
  void OnAllSoundOff() override;
  bool IsChanged() const { return m_changed; }
  uint32_t GetStopTime() const { return m_stopTime; }

 private:
  CSynth* m_playEngine = nullptr;
  bool m_changed = false;
  uint32_t m_stopTime = 0;
};

// Makes the component of one of the three type ids; null for any other.
CInst* CreateTransportComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

class ComponentFactory;
// The component factory's registrar for the three classes (ComponentFactory::AddRegistrar).
void RegisterTransportComponentCreators(ComponentFactory& factory);
