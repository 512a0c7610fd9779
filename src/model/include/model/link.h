#pragma once
// A link: one wire from an output connector to an input connector of components in the same
// module, with optional bend points. The link bounds runaway feedback: it counts how deeply
// pushes and pulls are nested through it, marks itself and its module at the process-wide depth
// limit and drops calls beyond the limit plus the allowance. Whatever the limits, a thread
// nests at most kLinkNestingBudget triggers and depth-limited pulls through links at once: the
// link where the budget runs out drops the call and marks itself and its module the same way.
#include <cstdint>
#include <vector>

#include "model/deletion_watch.h"
#include "model/values.h"

// Bend points in grid units, signed 16-bit x and y; at most 16383 points.
class CLinkPointList {
 public:
  static constexpr int kMaxPoints = 16383;

  int GetCount() const { return static_cast<int>(m_values.size() / 2); }
  // Appends the low 16 bits of x and y unless the list is full.
  void Add(int32_t x, int32_t y);
  // Inserts before point i (an existing point); nothing otherwise or when full.
  void InsertAt(int i, int32_t x, int32_t y);
  void RemoveAt(int i);
  void SetAt(int i, int32_t x, int32_t y);
  int16_t GetX(int i) const;
  int16_t GetY(int i) const;
  void MoveBy(int32_t dx, int32_t dy);
  void Clear();

 private:
  bool Has(int i) const { return i >= 0 && i < GetCount(); }
  std::vector<int16_t> m_values;
};

// The nesting budget of one thread: measured in the asan build at under 1.2 KB of stack per
// nested trigger or pull, it fits in 256 KB of stack (tests/model/link_test.cpp checks it).
inline constexpr int kLinkNestingBudget = 200;

enum LinkFlag : uint8_t {
  kLinkSuspendedAtDestination = 0x01,
  kLinkSuspendedAtSource = 0x02,
  kLinkPushOverflow = 0x04,
  kLinkMouseCapture = 0x08,
  kLinkPullOverflow = 0x10,
  kLinkStraight = 0x20,
};

class CLink {
 public:
  // A null module is reported and the link is built without one.
  explicit CLink(CInstCustom* parent);
  // Frees the bend points only.
  virtual ~CLink();
  CLink(const CLink&) = delete;
  CLink& operator=(const CLink&) = delete;

  // Detaches from the ends it is listed at and from the module, then deletes the link.
  void Delete();
  void SetSource(CConnectorOut* out);
  void SetDestination(CConnectorIn* in);
  CConnectorOut* GetSource() const { return m_source; }
  CConnectorIn* GetDestination() const { return m_destination; }
  CInstCustom* GetParent() const { return m_parent; }

  // Orders: the link's position in each end's list. Kept as integers; a link record stores
  // their low bytes.
  int GetSourceOrder() const { return m_sourceOrder; }
  int GetDestinationOrder() const { return m_destinationOrder; }
  void SetSourceOrder(int order) { m_sourceOrder = order; }
  void SetDestinationOrder(int order) { m_destinationOrder = order; }
  uint8_t GetSourceOrderByte() const { return static_cast<uint8_t>(m_sourceOrder); }
  uint8_t GetDestinationOrderByte() const { return static_cast<uint8_t>(m_destinationOrder); }

  uint8_t GetFlags() const { return m_flags; }
  bool HasFlag(uint8_t f) const { return (m_flags & f) != 0; }
  void SetFlag(uint8_t f, bool on) { m_flags = on ? (m_flags | f) : (m_flags & ~f); }
  bool IsOverflowing() const { return (m_flags & (kLinkPushOverflow | kLinkPullOverflow)) != 0; }
  int16_t GetPushDepth() const { return m_pushDepth; }
  int16_t GetPullDepth() const { return m_pullDepth; }

  CLinkPointList* GetPoints() const { return m_points; }
  // Creates the list when missing.
  CLinkPointList& Points();

  void Disconnect(bool notify);
  void SuspendAtSource();
  void SuspendAtDestination();
  void ResumeAtSource();
  void ResumeAtDestination();
  void Reconnect();
  // Sets or clears the pull (pull true) or push overflow flag; a change marks the module.
  bool SetOverflow(bool value, bool pull);

  uint32_t GetTypeColour(float shading) const;
  int GetSourceType() const;
  int GetDestinationIndex() const;
  int GetSourceConnectorNumber() const;
  bool TouchesExcludedModule() const;

  void T_Event(CTimedEventBase* event);

  // The link record (model/records.cpp). The reader attaches the link when both ends exist.
  void LoadBin(CArchive& ar, int32_t version);
  void SaveBin(CArchive& ar);

#define QX_PUSH(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#define QX_PULL(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#include "model/inst_ops.inc"
#undef QX_PUSH
#undef QX_PULL

 private:
  friend class CModuleContents;  // the contents reader attaches the links it adds itself
  void MarkModule(bool set);
  void UpdateOverflowFlag(uint8_t flag, bool reached);
  template <class Pass, class Neutral>
  auto LimitScalarPull(Pass pass, Neutral neutral) -> decltype(pass());
  template <class Pass>
  auto LimitListPull(Pass pass) -> decltype(pass());

  CInstCustom* m_parent;
  int16_t m_pullDepth = 0;
  uint8_t m_flags = 0;
  CLinkPointList* m_points = nullptr;
  CConnectorOut* m_source = nullptr;
  int32_t m_sourceOrder = 0;
  CConnectorIn* m_destination = nullptr;
  int32_t m_destinationOrder = 0;
  int16_t m_pushDepth = 0;
  int32_t m_lastEndPointStamp = -1;
  // Tells a trigger passing through that a call deleted this link.
  CDeletionWatch m_deletionWatch;
};
