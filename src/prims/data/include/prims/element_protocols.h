#pragma once
// The protocols that the array, element-picker, queue and stack components share, written once
// over the element type: the editable array (value, index, set, clear, contents, insert, remove),
// the element picker (array, index, trigger), and the queue and stack (value, push, pop, clear,
// contents). A component holds one protocol object, hands it its triggers and answers its value
// pulls from it. What differs between the forms of one protocol (when the arriving stamp is
// renewed, which pull takes the arriving stamp, whether a missing array empties the store) is a
// form record that the component passes in.
//
// Every store holds at most kMaxArrayElements elements: a set, insert or push that would grow it
// beyond, or an array larger than that, changes nothing and sends nothing, as does a failed
// allocation. Records hold an int32 count and the elements; a negative count reads as 0 and a
// count above the cap ends in the archive's exception.
//
// Not locked: the stores change only while a trigger is handled, on whichever thread runs the
// schematic under the lock of whoever started the trigger.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "model/connector.h"
#include "model/inst.h"
#include "platform/archive.h"

namespace prims {

inline constexpr size_t kMaxArrayElements = size_t{1} << 24;

// How an element kind is pulled, saved and loaded.
template <class E>
struct ElementKind;

template <>
struct ElementKind<int32_t> {
  static int32_t Pull(CConnectorIn& in, int32_t stamp) { return in.R2L_GetInt(stamp); }
  static const std::vector<int32_t>* PullArray(CConnectorIn& in, int32_t stamp) { return in.R2L_GetIntArray(stamp); }
  static void Write(CArchive& ar, int32_t v) { ar << v; }
  // The line of the text output: "%d\r\n".
  static void AppendLine(std::string& out, int32_t v);
  static int32_t Read(CArchive& ar) {
    int32_t v = 0;
    ar >> v;
    return v;
  }
};

template <>
struct ElementKind<float> {
  static float Pull(CConnectorIn& in, int32_t stamp) { return in.R2L_GetFloat(stamp); }
  static const std::vector<float>* PullArray(CConnectorIn& in, int32_t stamp) { return in.R2L_GetFloatArray(stamp); }
  static void Write(CArchive& ar, float v) { ar << v; }
  // The line of the text output: "%f\r\n".
  static void AppendLine(std::string& out, float v);
  static float Read(CArchive& ar) {
    float v = 0;
    ar >> v;
    return v;
  }
};

template <>
struct ElementKind<std::string> {
  static std::string Pull(CConnectorIn& in, int32_t stamp) {
    std::string s;
    in.R2L_GetString(s, stamp);
    return s;
  }
  static const std::vector<std::string>* PullArray(CConnectorIn& in, int32_t stamp) {
    return in.R2L_GetStringArray(stamp);
  }
  static void Write(CArchive& ar, const std::string& v) { ar << v; }
  // The text output of a string array joins the elements with nothing between them.
  static void AppendLine(std::string& out, const std::string& v) { out += v; }
  static std::string Read(CArchive& ar) {
    std::string v;
    ar >> v;
    return v;
  }
};

// Sends outputs in the order given, each with the stamp (outputs the component lacks are skipped).
void SendOutputs(CInst& owner, int32_t stamp, std::initializer_list<int> outputs);
// The pull of input `index` (null when the component lacks it).
CConnectorIn* InputOf(CInst& owner, int index);
// An int32 element count of a record: negative reads as 0; above the cap throws the archive's
// exception.
size_t ReadElementCount(CArchive& ar);

// The text output of an array: each element's line, the last one included; empty for none.
template <class E>
void ElementLines(const std::vector<E>& items, std::string& out) {
  out.clear();
  for (const E& v : items) ElementKind<E>::AppendLine(out, v);
}

// Copies an array into a store (nothing to do when it is the store itself); false, and the store
// unchanged, when the array is larger than the cap or the memory is not there.
template <class E>
bool CopyInto(std::vector<E>& store, const std::vector<E>& from) {
  if (&from == &store) return true;
  if (from.size() > kMaxArrayElements) return false;
  try {
    store = from;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Elements written as an int32 count and each element, in the order given.
template <class E, class It>
void WriteElements(CArchive& ar, It first, It last, size_t count) {
  ar << static_cast<int32_t>(count);
  for (; first != last; ++first) ElementKind<E>::Write(ar, *first);
}
// Reads a count and the elements entry by entry (a short record ends in the archive's exception
// before more than the bytes present is held).
template <class E>
std::vector<E> ReadElements(CArchive& ar) {
  const size_t count = ReadElementCount(ar);
  std::vector<E> out;
  out.reserve(count < 4096 ? count : 4096);
  for (size_t i = 0; i < count; ++i) out.push_back(ElementKind<E>::Read(ar));
  return out;
}

// Stamp renewal of a protocol form: as the trigger arrives (before the pulls) or just before the
// sends.
enum class Renewal { kFirst, kBeforeSending };

// ---- the array protocol ----
// Inputs: 0 value, 1 index, 2 set, 3 clear, 4 contents, 5 insert, 6 remove.
// Outputs: 0 contents, 1 changed, 2 size. Every pull takes a new stamp.
struct ArrayForm {
  Renewal renewal;
};

template <class E>
class CArrayProtocol {
 public:
  enum { kValue = 0, kIndex = 1, kSet = 2, kClear = 3, kContents = 4, kInsert = 5, kRemove = 6 };

  void OnTrigger(CInst& owner, int32_t stamp, int16_t input, const ArrayForm& form) {
    if (form.renewal == Renewal::kFirst) owner.RenewEventStamp(stamp);
    const size_t before = m_items.size();
    switch (input) {
      case kSet:
      case kInsert: {
        CConnectorIn* v = InputOf(owner, kValue);
        CConnectorIn* i = InputOf(owner, kIndex);
        const E value = v ? ElementKind<E>::Pull(*v, owner.NewEventStamp()) : E{};
        const int32_t index = i ? i->R2L_GetInt(owner.NewEventStamp()) : 0;
        if (!(input == kSet ? Set(index, value) : Insert(index, value))) return;
        break;
      }
      case kClear: m_items.clear(); break;
      case kContents: {
        CConnectorIn* in = InputOf(owner, kContents);
        const std::vector<E>* from = in ? ElementKind<E>::PullArray(*in, owner.NewEventStamp()) : nullptr;
        if (!from) {
          m_items.clear();
        } else if (!CopyInto(m_items, *from)) {
          return;
        }
        break;
      }
      case kRemove: {
        CConnectorIn* i = InputOf(owner, kIndex);
        const int32_t index = i ? i->R2L_GetInt(owner.NewEventStamp()) : 0;
        if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return;
        m_items.erase(m_items.begin() + index);
        break;
      }
      default: return;
    }
    if (form.renewal == Renewal::kBeforeSending) owner.RenewEventStamp(stamp);
    const bool sizeChanged = m_items.size() != before;
    if (input == kClear) {
      SendOutputs(owner, stamp, {0, 2});
    } else if (input == kSet || input == kInsert) {
      SendOutputs(owner, stamp, {0, 1});
      if (sizeChanged) SendOutputs(owner, stamp, {2});
    } else {
      SendOutputs(owner, stamp, {0, 1, 2});
    }
  }

  std::vector<E>& Items() { return m_items; }
  const std::vector<E>& Items() const { return m_items; }
  void Save(CArchive& ar) const { WriteElements<E>(ar, m_items.begin(), m_items.end(), m_items.size()); }
  void Load(CArchive& ar) { m_items = ReadElements<E>(ar); }

 private:
  // Grows to index + 1 with default elements when needed; false (nothing changed) below 0, at or
  // beyond the cap, or when the memory is not there.
  bool Set(int32_t index, const E& value) {
    if (index < 0 || static_cast<size_t>(index) >= kMaxArrayElements) return false;
    try {
      if (static_cast<size_t>(index) >= m_items.size()) m_items.resize(static_cast<size_t>(index) + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    m_items[static_cast<size_t>(index)] = value;
    return true;
  }
  bool Insert(int32_t index, const E& value) {
    if (index < 0) return false;
    if (static_cast<size_t>(index) >= m_items.size()) return Set(index, value);
    if (m_items.size() >= kMaxArrayElements) return false;
    try {
      m_items.insert(m_items.begin() + index, value);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<E> m_items;
};

// ---- the element picker ----
// Inputs: 0 array, 1 index, 2 trigger. Outputs: 0 element, 1 trigger. The stamp is renewed as the
// trigger arrives; only input 2 recomputes (array and index each pulled with a new stamp) and
// sends outputs 0 and 1. A pull answers the kept element.
template <class E>
class CElementPicker {
 public:
  void OnTrigger(CInst& owner, int32_t stamp, int16_t input) {
    owner.RenewEventStamp(stamp);
    if (input != 2) return;
    Recompute(owner);
    SendOutputs(owner, stamp, {0, 1});
  }
  // The element at the index, or the default element without an array or outside it.
  void Recompute(CInst& owner) {
    CConnectorIn* a = InputOf(owner, 0);
    CConnectorIn* i = InputOf(owner, 1);
    const std::vector<E>* array = a ? ElementKind<E>::PullArray(*a, owner.NewEventStamp()) : nullptr;
    const int32_t index = i ? i->R2L_GetInt(owner.NewEventStamp()) : 0;
    // The array is read after the index pull: the source's array object outlives the pull.
    if (array && index >= 0 && static_cast<size_t>(index) < array->size()) {
      m_value = (*array)[static_cast<size_t>(index)];
    } else {
      m_value = E{};
    }
  }
  const E& Value() const { return m_value; }
  // Records from `threshold` on hold the element; older ones set the recompute flag and join the
  // engine's re-link list, so that the element is recomputed once the plug-in is built.
  void Load(CArchive& ar, int32_t version, int32_t threshold, CInst& owner) {
    if (version >= threshold) {
      m_value = ElementKind<E>::Read(ar);
    } else {
      m_recomputeAfterLoad = true;
      owner.RegisterInSynthList();
    }
  }
  void Save(CArchive& ar) const { ElementKind<E>::Write(ar, m_value); }
  void ReLink(CInst& owner) {
    if (m_recomputeAfterLoad) Recompute(owner);
  }

 private:
  E m_value{};
  bool m_recomputeAfterLoad = false;
};

// ---- the queue and stack protocol ----
// Inputs: 0 value, 1 push, 2 pop, 3 clear, 4 contents. Outputs: 0 front (queue: oldest; stack:
// top), 1 count, 2 contents. The elements are kept once, in output order (queue: oldest first;
// stack: top first); an array given on input 4 is taken in that order, so a stack's contents
// reload unchanged.
struct QueueForm {
  bool stack;
  Renewal renewal;
  bool valueWithArrivingStamp;  // the push pulls the value with the arriving stamp, else a new one
  bool missingArrayEmpties;     // a missing array on input 4 empties the store, else changes nothing
};

template <class E>
class CQueueProtocol {
 public:
  enum { kValue = 0, kPush = 1, kPop = 2, kClear = 3, kContents = 4 };

  void OnTrigger(CInst& owner, int32_t stamp, int16_t input, const QueueForm& form) {
    if (input < kPush || input > kContents) return;
    if (form.renewal == Renewal::kFirst) owner.RenewEventStamp(stamp);
    switch (input) {
      case kPush: {
        CConnectorIn* v = InputOf(owner, kValue);
        const E value = v ? ElementKind<E>::Pull(*v, form.valueWithArrivingStamp ? stamp : owner.NewEventStamp()) : E{};
        if (m_items.size() >= kMaxArrayElements) return;
        try {
          if (form.stack) {
            m_items.insert(m_items.begin(), value);
          } else {
            m_items.push_back(value);
          }
        } catch (const std::bad_alloc&) {
          return;
        }
        break;
      }
      case kPop:
        if (m_items.empty()) return;
        m_items.erase(m_items.begin());
        break;
      case kClear: m_items.clear(); break;
      case kContents: {
        CConnectorIn* in = InputOf(owner, kContents);
        const std::vector<E>* from = in ? ElementKind<E>::PullArray(*in, owner.NewEventStamp()) : nullptr;
        if (!from) {
          if (!form.missingArrayEmpties) return;
          m_items.clear();
        } else if (!CopyInto(m_items, *from)) {
          return;
        }
        break;
      }
      default: return;
    }
    if (form.renewal == Renewal::kBeforeSending) owner.RenewEventStamp(stamp);
    SendOutputs(owner, stamp, {0, 1, 2});
  }

  // The front (queue) or top (stack) element; the default element when empty.
  E Front() const { return m_items.empty() ? E{} : m_items.front(); }
  size_t Count() const { return m_items.size(); }
  std::vector<E>& Contents() { return m_items; }
  const std::vector<E>& Contents() const { return m_items; }
  // Queue: oldest first. Stack: bottom first, so that loading pushes them back in order.
  void Save(CArchive& ar, bool stack) const {
    if (stack) {
      WriteElements<E>(ar, m_items.rbegin(), m_items.rend(), m_items.size());
    } else {
      WriteElements<E>(ar, m_items.begin(), m_items.end(), m_items.size());
    }
  }
  void Load(CArchive& ar, bool stack) {
    std::vector<E> read = ReadElements<E>(ar);
    if (stack) std::reverse(read.begin(), read.end());
    m_items = std::move(read);
  }

 private:
  std::vector<E> m_items;
};

}  // namespace prims
