#pragma once
// Lets a walk learn that the object it walks on was deleted by one of the calls it made: the
// object holds a CDeletionWatch, the walk a CDeletionScope on its stack. Nested walks over the
// same object each learn it. One thread walks an object at a time (under the engine lock).
class CDeletionWatch {
 public:
  CDeletionWatch() = default;
  CDeletionWatch(const CDeletionWatch&) = delete;
  CDeletionWatch& operator=(const CDeletionWatch&) = delete;
  ~CDeletionWatch() {
    if (m_deleted) *m_deleted = true;
  }

 private:
  friend class CDeletionScope;
  bool* m_deleted = nullptr;  // the innermost walk's flag
};

class CDeletionScope {
 public:
  explicit CDeletionScope(CDeletionWatch& watch) : m_watch(&watch), m_outer(watch.m_deleted) {
    watch.m_deleted = &m_deleted;
  }
  // After a deletion the watch is gone: only the walk outside this one is told.
  ~CDeletionScope() {
    if (m_deleted) {
      if (m_outer) *m_outer = true;
    } else {
      m_watch->m_deleted = m_outer;
    }
  }
  CDeletionScope(const CDeletionScope&) = delete;
  CDeletionScope& operator=(const CDeletionScope&) = delete;

  bool Deleted() const { return m_deleted; }

 private:
  CDeletionWatch* m_watch;
  bool* m_outer;
  bool m_deleted = false;
};
