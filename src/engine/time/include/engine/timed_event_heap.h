#pragma once
// A min-heap of timed events under TimedEventBefore on a contiguous array. The key (time, sequence)
// is copied into the entry so that sifting never touches the events themselves. Not thread-safe:
// the scheduler guards it with its heap mutex.
#include <cstdint>
#include <vector>

#include "engine/timed_event.h"

class TimedEventHeap {
 public:
  struct Entry {
    double time;
    int64_t sequence;
    CTimedEventBase* event;
  };

  bool Empty() const { return m_entries.empty(); }
  size_t Size() const { return m_entries.size(); }
  // Takes ownership.
  void Push(CTimedEventBase* event);
  // The earliest event, null when empty.
  CTimedEventBase* Top() const { return m_entries.empty() ? nullptr : m_entries.front().event; }
  // Pops the earliest event when its time is at most `limit` (or strictly below it), else null.
  CTimedEventBase* PopDue(double limit, bool strictlyBefore = false);
  CTimedEventBase* Pop();
  // Removes every event in heap order and hands it over.
  std::vector<CTimedEventBase*> TakeAll();

 private:
  static bool Before(const Entry& a, const Entry& b) {
    return a.time < b.time || (a.time == b.time && a.sequence < b.sequence);
  }
  void SiftUp(size_t i);
  void SiftDown(size_t i);
  std::vector<Entry> m_entries;
};
