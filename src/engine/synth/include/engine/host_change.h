#pragma once
// True while this thread applies a host or device event to the schematic (host MIDI, MIDI device
// input, a preset component's host value); redraw components postpone their redraws while it is
// set. Each thread has its own flag, so the host's audio thread and a MIDI device thread never
// clear each other's.
extern thread_local bool g_hostChangeActive;

// The "Navigator Updates" value in force on this thread: the setting, raised to 2 while this
// thread passes device MIDI into the schematic (the shared setting itself is never changed).
int GetNavigatorUpdatesInForce();

// Sets the flag (and, with raiseNavigator, the navigator raise) for its lifetime and restores
// the earlier values afterwards.
class CHostChangeScope {
 public:
  explicit CHostChangeScope(bool raiseNavigator = false);
  ~CHostChangeScope();
  CHostChangeScope(const CHostChangeScope&) = delete;
  CHostChangeScope& operator=(const CHostChangeScope&) = delete;

 private:
  bool m_wasActive;
  bool m_wasRaised;
};
