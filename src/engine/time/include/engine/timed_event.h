#pragma once
// A timed event: one unit of work due at a point of a scheduler's clock. Producers construct it,
// set target, tag and flags, and hand it to a scheduler, which owns it from then on, fires it once
// and releases it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "engine/midi_message.h"

class CInst;
class CConnectorBase;

// Orders events of equal time: each construction takes the next value. 64-bit and atomic, so that
// events made at the same moment on two threads never share a number and the order never wraps.
extern std::atomic<int64_t> g_timedEventSequence;

// What an event carries, as GetKind answers it (a receiving T_Event tests it).
enum TimedEventKind : int {
  kTimedEventNone = 0,
  kTimedEventGuiAction = 1,
  kTimedEventString = 4,
  kTimedEventMidi = 6,
  kTimedEventSetupVars = 14,
  kTimedEventValue = 21,
  kTimedEventScript = 22,
};

class CTimedEventBase {
 public:
  CTimedEventBase(CInst* owner, double time);
  virtual ~CTimedEventBase() = default;
  CTimedEventBase(const CTimedEventBase&) = delete;
  CTimedEventBase& operator=(const CTimedEventBase&) = delete;

  virtual int GetKind() const { return kTimedEventNone; }
  virtual const char* GetTypeName() const { return "None"; }
  virtual CInst* GetOwner() const { return m_owner; }
  // A subclass that carries a value keeps a copy / puts it back (a connector with several links
  // restores it before each link).
  virtual void SaveValue() {}
  virtual void RestoreValue() {}
  // Along the target connector's links when there is a target, else to the owner's T_Event with the
  // tag, else nothing.
  virtual void Fire();
  virtual void RunOnRubyThread() {}

  int64_t GetSequence() const { return m_sequence; }
  double GetTime() const { return m_time; }
  void SetTime(double time) { m_time = time; }
  CConnectorBase* GetTarget() const { return m_target; }
  void SetTarget(CConnectorBase* target) { m_target = target; }
  uint16_t GetTag() const { return m_tag; }
  void SetTag(uint16_t tag) { m_tag = tag; }
  bool GetKeepForScript() const { return m_keepForScript; }
  void SetKeepForScript(bool keep) { m_keepForScript = keep; }

  // Set by the producer before the push; fixed while the event is in a heap.
  double m_time;                        // seconds on the scheduler clock
  CConnectorBase* m_target = nullptr;   // delivered along its links when set
  uint16_t m_tag = 0;                   // the owner's connector index, or kSelfMidiTag
  bool m_keepForScript = false;         // holds script values: deleted on the script thread

 private:
  int64_t m_sequence;
  CInst* m_owner;
};

// The order of both scheduler heaps: earlier time first, then lower sequence number.
inline bool TimedEventBefore(const CTimedEventBase& a, const CTimedEventBase& b) {
  return a.GetTime() < b.GetTime() || (a.GetTime() == b.GetTime() && a.GetSequence() < b.GetSequence());
}

// Tag of MIDI that a component sends itself.
constexpr uint16_t kSelfMidiTag = 99;


// A MIDI message due at a time: along the target output's links, or to the owner's T_Event.
class CTimedEventMIDI : public CTimedEventBase {
 public:
  // Time 0 and an empty message; the producer copies the message in and sets time, target and tag.
  explicit CTimedEventMIDI(CInst* owner) : CTimedEventBase(owner, 0.0) {}
  CTimedEventMIDI(CInst* owner, const MidiMessage& message, uint16_t tag, double time)
      : CTimedEventBase(owner, time), m_message(message) {
    m_tag = tag;
  }
  int GetKind() const override { return kTimedEventMidi; }
  const char* GetTypeName() const override { return "MIDI"; }
  const MidiMessage& GetMessage() const { return m_message; }
  // Copies the message in, in place of the one held (messages have no assignment).
  void SetMessage(const MidiMessage& message) {
    MidiMessage copy(message);
    std::destroy_at(&m_message);
    std::construct_at(&m_message, std::move(copy));
  }

  MidiMessage m_message;
};

// A value event carrying a script value. Of the script values the model looks at one only: a
// script "Midi" object, whose wrapped message it reads here (null for every other value).
class CTimedEventValue : public CTimedEventBase {
 public:
  explicit CTimedEventValue(CInst* owner, double time = 0.0) : CTimedEventBase(owner, time) {}
  int GetKind() const override { return kTimedEventValue; }
  const char* GetTypeName() const override { return "Value"; }
  const MidiMessage* GetScriptMidi() const { return m_scriptMidi ? &*m_scriptMidi : nullptr; }
  void SetScriptMidi(const MidiMessage& m) {
    m_scriptMidi.reset();
    m_scriptMidi.emplace(m);
  }

 private:
  std::optional<MidiMessage> m_scriptMidi;
};
