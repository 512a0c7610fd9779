#pragma once
// Lists of pointers that may change while they are walked, without a copy per walk.
//
// CWalkList: an entry removed during a walk is not visited after its removal; an entry added
// during a walk is not visited in that walk (as if the walk went over a snapshot and checked that
// each entry is still listed). Walks may nest. Walking and removing never allocate; adding
// allocates only when the list outgrows its capacity. Not locked: its owner guards it, and every
// walk step and every change runs under the owner's guard.
//
// CAudioWalkList: a list walked on audio threads without any lock. Changes (under a mutex of the
// list) publish a new copy; the walk reads the copy in force. A change returns only after every
// walk that could still see the old copy has ended, so an entry that has been removed is never
// called afterwards and may be destroyed. A change made from inside a walk on the same thread does
// not wait (the walk below it is its own); the old copy is then freed by a later change.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <class T>
class CWalkList {
 public:
  // A walk over the entries listed when it starts. Linked into the list while it lives: create,
  // step and destroy it under the owner's guard.
  class Walk {
   public:
    explicit Walk(CWalkList& list) : m_list(list), m_end(list.m_items.size()), m_next(list.m_walks) {
      list.m_walks = this;
    }
    ~Walk() {
      for (Walk** at = &m_list.m_walks; *at; at = &(*at)->m_next)
        if (*at == this) {
          *at = m_next;
          break;
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // The next entry still listed, or null at the end.
    T* Next() { return m_pos < m_end ? m_list.m_items[m_pos++] : nullptr; }

   private:
    friend class CWalkList;
    CWalkList& m_list;
    size_t m_pos = 0;
    size_t m_end;
    Walk* m_next;
  };

  CWalkList() = default;
  CWalkList(const CWalkList&) = delete;
  CWalkList& operator=(const CWalkList&) = delete;

  void Add(T* item) { m_items.push_back(item); }
  // Appends unless listed; false when it was listed already.
  bool AddOnce(T* item) {
    if (Contains(item)) return false;
    m_items.push_back(item);
    return true;
  }
  // Removes the first entry of the item; false when it is not listed.
  bool Remove(const T* item) {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i] == item) {
        EraseAt(i);
        return true;
      }
    return false;
  }
  // Removes every entry of the item; answers how many there were.
  size_t RemoveAll(const T* item) {
    size_t removed = 0;
    for (size_t i = m_items.size(); i-- > 0;)
      if (m_items[i] == item) {
        EraseAt(i);
        ++removed;
      }
    return removed;
  }
  void Clear() {
    while (!m_items.empty()) EraseAt(m_items.size() - 1);
  }
  bool Contains(const T* item) const { return std::find(m_items.begin(), m_items.end(), item) != m_items.end(); }
  size_t Size() const { return m_items.size(); }
  bool Empty() const { return m_items.empty(); }
  const std::vector<T*>& Items() const { return m_items; }

  // Calls f(entry) for every entry in list order under the rules above.
  template <class F>
  void ForEach(F&& f) {
    Walk walk(*this);
    while (T* item = walk.Next()) f(item);
  }

 private:
  void EraseAt(size_t i) {
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    for (Walk* w = m_walks; w; w = w->m_next) {
      if (i < w->m_end) --w->m_end;
      if (i < w->m_pos) --w->m_pos;
    }
  }

  std::vector<T*> m_items;
  Walk* m_walks = nullptr;
};

// Counts the CAudioWalkList walks in progress on this thread (a change made inside one does not
// wait for the walks to end).
inline thread_local int t_audioWalkDepth = 0;

template <class T>
class CAudioWalkList {
 public:
  CAudioWalkList() = default;
  ~CAudioWalkList() {
    delete m_current.load();
    for (const std::vector<T*>* v : m_retired) delete v;
  }
  CAudioWalkList(const CAudioWalkList&) = delete;
  CAudioWalkList& operator=(const CAudioWalkList&) = delete;

  // Any thread but a walking one (or from inside a walk). Appends unless listed.
  void Add(T* item) {
    Change([&](std::vector<T*>& items) {
      if (std::find(items.begin(), items.end(), item) != items.end()) return false;
      items.push_back(item);
      return true;
    });
  }
  // Removes the first entry; once it returns, no walk calls the item any more.
  void Remove(const T* item) {
    Change([&](std::vector<T*>& items) {
      auto it = std::find(items.begin(), items.end(), item);
      if (it == items.end()) return false;
      items.erase(it);
      return true;
    });
  }
  bool Contains(const T* item) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<T*>* items = m_current.load();
    return items && std::find(items->begin(), items->end(), item) != items->end();
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<T*>* items = m_current.load();
    return items ? items->size() : 0;
  }
  // A copy of the entries (not for the audio thread).
  std::vector<T*> Items() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<T*>* items = m_current.load();
    return items ? *items : std::vector<T*>{};
  }

  // Audio thread: calls f(entry) for every entry of the copy in force, in list order. Takes no lock
  // and allocates nothing. An entry that a change on this thread removed meanwhile is skipped.
  template <class F>
  void ForEach(F&& f) const {
    m_walkers.fetch_add(1, std::memory_order_seq_cst);
    ++t_audioWalkDepth;
    const std::vector<T*>* items = m_current.load(std::memory_order_seq_cst);
    if (items)
      for (T* item : *items)
        if (items == m_current.load(std::memory_order_acquire) || StillListed(item)) f(item);
    --t_audioWalkDepth;
    m_walkers.fetch_sub(1, std::memory_order_release);
  }

 private:
  bool StillListed(const T* item) const {
    const std::vector<T*>* now = m_current.load(std::memory_order_acquire);
    return now && std::find(now->begin(), now->end(), item) != now->end();
  }

  template <class Edit>
  void Change(Edit edit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<T*>* old = m_current.load();
    auto fresh = std::make_unique<std::vector<T*>>(old ? *old : std::vector<T*>{});
    if (!edit(*fresh)) return;
    m_current.store(fresh.release(), std::memory_order_seq_cst);
    if (old) m_retired.push_back(old);
    if (t_audioWalkDepth > 0) return;  // a walk of this thread may still read a retired copy
    // Every walk that started before the store may read a retired copy: wait until none runs.
    while (m_walkers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    for (const std::vector<T*>* v : m_retired) delete v;
    m_retired.clear();
  }

  mutable std::mutex m_mutex;
  std::atomic<const std::vector<T*>*> m_current{nullptr};
  mutable std::atomic<int> m_walkers{0};
  std::vector<const std::vector<T*>*> m_retired;
};
