#pragma once
// Timed events: work that fires at a time on one of the engine's heaps, either into a connector
// (delivered along its links) or into its owner component's T_Event.
#include <cstdint>

#include "engine/midi_message.h"

class CInst;
class CConnectorBase;

enum TimedEventKind : int { kTimedEventMidi = 6, kTimedEventValue = 21 };

class CTimedEventBase {
 public:
  CTimedEventBase(CInst* owner, int kind) : m_owner(owner), m_kind(kind) {}
  virtual ~CTimedEventBase();
  CTimedEventBase(const CTimedEventBase&) = delete;
  CTimedEventBase& operator=(const CTimedEventBase&) = delete;

  int GetKind() const { return m_kind; }
  CInst* GetOwner() const { return m_owner; }
  // An event that carries a value keeps a copy before it is delivered to several links and
  // restores it before each one; the base carries nothing.
  virtual void SaveValue() {}
  virtual void RestoreValue() {}
  // Delivers the event: to the target connector's links when there is one, else to the owner's
  // T_Event with the tag.
  void Fire();

  uint16_t m_tag = 0;       // an input index, or 99
  double m_time = 0.0;      // seconds on the scheduler clock
  CConnectorBase* m_target = nullptr;

 private:
  CInst* m_owner;
  int m_kind;
};

class CTimedEventMIDI : public CTimedEventBase {
 public:
  CTimedEventMIDI(CInst* owner, const MidiMessage& message, uint16_t tag, double time)
      : CTimedEventBase(owner, kTimedEventMidi), m_message(message) {
    m_tag = tag;
    m_time = time;
  }
  const MidiMessage& GetMessage() const { return m_message; }

 private:
  MidiMessage m_message;
};

// A value event carrying a script value. Of the script values the model looks at one only: a
// script "Midi" object, whose wrapped message it reads here (null for every other value).
class CTimedEventValue : public CTimedEventBase {
 public:
  explicit CTimedEventValue(CInst* owner) : CTimedEventBase(owner, kTimedEventValue) {}
  const MidiMessage* GetScriptMidi() const { return m_hasScriptMidi ? &m_scriptMidi : nullptr; }
  void SetScriptMidi(const MidiMessage& m) {
    m_scriptMidi = m;
    m_hasScriptMidi = true;
  }

 private:
  MidiMessage m_scriptMidi;
  bool m_hasScriptMidi = false;
};
