#pragma once
// The timed-event scheduler of one engine: the engine's clock in seconds and two heaps of timed
// events. Audio-clock events fire between the samples of a block (host, ASIO or DirectSound) on the
// audio thread; GUI-heap events fire on the UI thread. While no audio drives the clock, a 10 ms
// multimedia timer advances it by wall time and fires the due audio-clock events itself.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/block_target.h"
#include "engine/timed_event_heap.h"

class CSynth;
class CInst;

class CTimedEventScheduler {
 public:
  static constexpr int kOverloadLimit = 10000;   // events one pass fires before the overload rule
  static constexpr uint32_t kAudioHoldMs = 1000;  // blocks this recent keep the timer off the clock

  // Starts the 10 ms timer.
  explicit CTimedEventScheduler(CSynth* owner);
  // Stops the timer synchronously, then releases every pending event without firing it.
  ~CTimedEventScheduler();
  CTimedEventScheduler(const CTimedEventScheduler&) = delete;
  CTimedEventScheduler& operator=(const CTimedEventScheduler&) = delete;

  // From now on no dispatch does anything; pushes still work.
  void Stop();
  bool IsStopped() const { return m_stopped.load(); }

  // Take ownership; callable from any thread. An event whose time is not a number or -inf is due
  // now (it gets the clock's time); one at +inf would never be due: it is released at once, with a
  // line in the debugger output.
  void PushAudioEvent(CTimedEventBase* event);
  void PushGuiEvent(CTimedEventBase* event);

  // Audio thread (host, ASIO or DirectSound), under g_engineMutex (held by the caller): the one
  // block loop. Fires the audio-clock events due in the block between its samples: an event due
  // at or before sample i's time (the clock at the block start plus i periods) fires before
  // sample i is rendered. A device block (ASIO, DirectSound) is silenced and not rendered while
  // the engine is suspended or its output has no code, and its output copies the rendered block
  // out afterwards; the ASIO block also tells the stream end points before and after it.
  void DispatchBlock(const CBlockTarget& target, int sampleCount);
  // The host's form of DispatchBlock.
  void DispatchHostBlock(float** outputs, int firstSample, int sampleCount, bool replace) {
    DispatchBlock(CBlockTarget::Host(outputs, firstSample, replace), sampleCount);
  }
  // The multimedia timer's work. Takes g_engineMutex for the pass; a tick that finds the engine
  // busy is skipped (the next one catches up).
  void DispatchOnTimer();
  // UI thread: fires the GUI-heap events strictly before the clock, then flushes the redraws.
  void DispatchGuiEvents();

  // Releases every event of either heap owned by the component or aimed at one of its connectors;
  // the others keep their order.
  void RemoveEventsOf(CInst* component, bool deleteAtOnce);
  // Releases every pending event, never firing one.
  void Flush();

  double GetClock() const { return m_clock.load(std::memory_order_acquire); }
  void SetAudioDrivesClock(bool drives) { m_audioDrivesClock.store(drives); }
  bool GetAudioDrivesClock() const { return m_audioDrivesClock.load(); }
  size_t AudioEventCount() const;
  size_t GuiEventCount() const;
  CSynth* GetOwner() const { return m_owner; }

 private:
  static void SchedulerTimerCallback(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t, uintptr_t);
  CTimedEventBase* PopAudioDue(double limit);
  // Gives a time that is not a number or -inf the clock's time; false (event released) for +inf.
  bool AcceptEventTime(CTimedEventBase* event);
  void FireAudioEvent(CTimedEventBase* event, int& fired);
  template <class RenderSample>
  int RunBlockEvents(int sampleCount, RenderSample renderSample);

  std::atomic<uint32_t> m_lastBlockTime;
  std::atomic<uint32_t> m_lastTimerTime{0};
  std::atomic<bool> m_audioDrivesClock{false};
  std::atomic<bool> m_stopped{false};
  std::atomic<double> m_clock{0.0};
  TimedEventHeap m_audioHeap;
  TimedEventHeap m_guiHeap;
  CSynth* m_owner;
  uint32_t m_timerId = 0;
  std::atomic<bool> m_stopTimerRequested{false};
  mutable std::mutex m_heapMutex;
};
