// The per-thread guards of the rule graphs.
#include "rule_guard.h"

#include <pthread.h>

namespace prims::rules {

namespace {

struct ThreadState {
  uintptr_t stackFloor = 0;  // the lowest address of this thread's stack
  bool floorKnown = false;
  const ReferenceFrame* top = nullptr;
  int depth = 0;
  bool tooDeep = false;
};

thread_local ThreadState t_state;

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

uintptr_t StackFloor() {
  if (!t_state.floorKnown) {
    t_state.floorKnown = true;
    pthread_attr_t attr;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      if (pthread_attr_getstack(&attr, &base, &size) != 0) base = nullptr;
      pthread_attr_destroy(&attr);
    }
    // Without the thread's bounds, 256 KB below the first call is taken as the floor.
    const uintptr_t here = Here();
    t_state.stackFloor = base ? reinterpret_cast<uintptr_t>(base) : (here > 256 * 1024 ? here - 256 * 1024 : 0);
  }
  return t_state.stackFloor;
}

}  // namespace

bool StackHasRoom(size_t reserve) {
  const uintptr_t floor = StackFloor();
  const uintptr_t here = Here();
  return here > floor && here - floor > reserve;
}

ReferenceFrame::ReferenceFrame(const RuleNode* node, const char* position)
    : m_node(node), m_position(position), m_previous(t_state.top) {
  ThreadState& s = t_state;
  if (s.tooDeep) return;
  // Positions only grow along the chain, so the latest entry of the rule is the one to compare.
  for (const ReferenceFrame* f = m_previous; f; f = f->m_previous) {
    if (f->m_node != node) continue;
    if (f->m_position == position) return;
    break;
  }
  if (s.depth >= kMaxReferenceDepth || !StackHasRoom()) {
    s.tooDeep = true;
    return;
  }
  ++s.depth;
  s.top = this;
  m_entered = true;
}

ReferenceFrame::~ReferenceFrame() {
  if (!m_entered) return;
  --t_state.depth;
  t_state.top = m_previous;
}

ParseScope::ParseScope() : m_outerTop(t_state.top), m_outerDepth(t_state.depth), m_outerTooDeep(t_state.tooDeep) {
  t_state.top = nullptr;
  t_state.tooDeep = false;
}

ParseScope::~ParseScope() {
  t_state.top = m_outerTop;
  t_state.depth = m_outerDepth;
  t_state.tooDeep = m_outerTooDeep;
}

bool ParseScope::RanTooDeep() const { return t_state.tooDeep; }

}  // namespace prims::rules
