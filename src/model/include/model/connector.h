#pragma once
// Connectors: the typed inputs and outputs of a component. An output pushes along its links and
// answers pulls by asking its owner in its own type and converting; an input hands pushes to its
// owner with its index and pulls through its links, combining several links by the rule of the
// value type. Every component operation that crosses a link has a member of the same name here
// (declared from model/inst_ops.inc, defined in connector.cpp, most of them in its region
// written by tools/opsgen): pushes on CConnectorBase are the output side and on CConnectorIn the
// input side; pulls on CConnectorBase are the input side and on CConnectorOut the output side.
// Calling a member through CConnectorBase on the other kind of connector reaches the right side.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/deletion_watch.h"
#include "model/values.h"

class CInOutSymbol;
class IPolyStartPoint;
class IVarProcess;

class CConnectorBase {
 public:
  CConnectorBase(CInst* owner, int index, int xOffset, int yOffset, bool isInput);
  // Deletes every link still attached (last first).
  virtual ~CConnectorBase();
  // Deletes every link attached here (each detaches from both ends and its module).
  void DeleteAllLinks();
  CConnectorBase(const CConnectorBase&) = delete;
  CConnectorBase& operator=(const CConnectorBase&) = delete;

  bool IsInput() const { return m_isInput; }
  bool IsOutput() const { return !m_isInput; }
  // The own label, else the symbol's text for this connector, else empty.
  std::string GetLabel() const;
  std::string GetLabelText() const { return m_label; }
  void SetLabel(std::string label) { m_label = std::move(label); }
  CPointF GetPosition() const;
  CRectF GetRect() const;
  bool IsOwnedBy(const CInst* c) const { return m_owner == c; }
  int16_t GetOwnerIndex() const;
  CInst* GetOwner() const { return m_owner; }
  void SetOwner(CInst* owner) { m_owner = owner; }
  void SetIndex(int index) { m_index = index; }
  int GetIndex() const { return m_index; }
  int16_t GetXOffset() const { return m_xOffset; }
  int16_t GetYOffset() const { return m_yOffset; }
  void SetOffsets(int x, int y) {
    m_xOffset = static_cast<int16_t>(x);
    m_yOffset = static_cast<int16_t>(y);
  }
  void Draw(Gdiplus::Graphics* g, float zoom, float x, float y, bool shadow) const;
  // Keeps the present type as the previous one, then takes the symbol of the new number (none
  // for numbers without a connector type).
  void SetType(int type);
  int GetType() const { return m_type; }
  int GetPreviousType() const { return m_previousType; }
  bool IsType(int type) const { return m_type == type; }
  void SetTypeSymbol(const CInOutSymbol* symbol);
  const CInOutSymbol* GetTypeSymbol() const { return m_typeSymbol; }
  uint32_t GetTypeColour(float shading) const;
  uint64_t GetActivityCount() const { return m_activity; }
  // The value as display text, pulled with a new stamp through this connector.
  std::string GetValueText();
  bool IsInSoundProcess(CSoundProcess* process);
  // The owner's NewEventStamp, 0 without an owner.
  int32_t NewEventStamp();

  const std::vector<CLink*>& GetLinks() const { return m_links; }
  size_t GetLinkCount() const { return m_links.size(); }
  bool IsLinked() const { return !m_links.empty(); }
  // Erases a link (nothing when absent) and renumbers the others.
  void RemoveLink(CLink* link);
  // After a load attached more than 256 links here: the stored orders (one byte each) repeat, so
  // each link takes the free order with its byte that comes first after the order of the link
  // read before it (the first free one when none comes after), in the order the records were
  // read (`read`, the module's link list); the links are put in those orders. A link whose byte
  // has no free order left goes to the first free place.
  void RestoreStoredOrders(const std::vector<CLink*>& read);

  // An output delivers a timed event along its links; an input hands it to its owner.
  void T_Event(CTimedEventBase* event);

  // The stream walk (connector_stream.cpp). An input needs a buffer of its own when it sums
  // several links or its one link brings another value kind (float, double, boolean).
  bool NeedsOwnStreamBuffer() const;
  // An output's stream constant into the four lanes at its poly or mono offset of a data buffer
  // of the given size (nothing outside it, nothing without a constant).
  void WriteInitialLanes(uint8_t* data, int32_t size, bool poly);
  // An output forgets the process when it is the recorded one (called by the process teardown).
  void ForgetSoundProcess(CSoundProcess* process);
  // The stream probe of the engine's main sound process: the last 256 values of the four lanes,
  // lane after lane, oldest first (1024 values), and the two four-lane records (minimum and
  // maximum) when asked. False when the probe was (re-)armed for this connector or nothing can
  // be read.
  bool ReadValue32(float* values, float* minimum, float* maximum);
  bool ReadValue64(double* values, double* minimum, double* maximum);

#define QX_PUSH(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#define QX_PULL(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#include "model/inst_ops.inc"
#undef QX_PUSH
#undef QX_PULL

 protected:
  // Appends; with renumber every order is set to its position; else with sort the links are
  // put in the order of their stored orders (stable); else only the new link's order is set.
  int AddLinkImpl(CLink* link, bool renumber, bool sort);
  void ReinsertLinkImpl(CLink* link);
  void Renumber();
  int StoredOrder(const CLink* link) const;
  void SetStoredOrder(CLink* link, int order) const;

  const CInOutSymbol* m_typeSymbol = nullptr;
  CInst* m_owner;
  int32_t m_index;
  std::vector<CLink*> m_links;
  std::string m_label;
  int16_t m_xOffset;
  int16_t m_yOffset;
  int32_t m_previousType = 0;
  uint64_t m_activity = 0;
  int32_t m_type = 0;
  bool m_isInput;
  // Tells a push along the links that a call deleted this connector.
  CDeletionWatch m_deletionWatch;
};

class CConnectorIn final : public CConnectorBase {
 public:
  CConnectorIn(CInst* owner, int index, int xOffset, int yOffset);
  ~CConnectorIn() override;

  int AddLink(CLink* link, bool renumber, bool sort) { return AddLinkImpl(link, renumber, sort); }
  void RemoveLink(CLink* link) { CConnectorBase::RemoveLink(link); }
  void ReinsertLink(CLink* link) { ReinsertLinkImpl(link); }
  // Reorders the links (-1 as source: the last link; -1 or the count as target: the end).
  bool MoveLink(int from, int to);
  void SuspendLinks();
  void ResumeLinks();
  void OnLinksChanged();
  // The type of the first link's source output (0 without links).
  int GetSourceType() const;
  void T_Event(CTimedEventBase* event);

#define QX_PUSH(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#include "model/inst_ops.inc"
#undef QX_PUSH

  // The lists an input owns to combine several list links, and its own stream buffer; created
  // on first use.
  struct LinkSums {
    CFloatArray floats;
    CIntArray ints;
    CStringArray strings;
    int32_t lastInitDataStamp = -1;
    int32_t lastInitSoundStamp = -1;
    int32_t ownOffset = 0;
  };
  LinkSums& Sums();
  // Bus member offsets of an input that sums several bus links; created on first use.
  struct BusMembers {
    int32_t baseOffset = 0;  // the 32-byte scratch area
    std::vector<std::pair<std::string, int32_t>> offsets;
    std::string lastName;
    int32_t lastStamp = -1;
    const int32_t* Find(const std::string& name) const;
  };
  BusMembers& Members();
  const BusMembers* GetBusMembers() const { return m_busMembers.get(); }

  int32_t m_lastAllocationStamp = -1;
  int32_t m_lastCompileStamps[4] = {-1, -1, -1, -1};
  int32_t m_lastOffsetStamp = -1;
  int32_t m_cachedOffset = 0;

 private:
  std::unique_ptr<LinkSums> m_sums;
  std::unique_ptr<BusMembers> m_busMembers;
};

class CConnectorOut final : public CConnectorBase {
 public:
  CConnectorOut(CInst* owner, int index, int xOffset, int yOffset);
  ~CConnectorOut() override;

  int AddLink(CLink* link, bool renumber, bool sort) { return AddLinkImpl(link, renumber, sort); }
  void RemoveLink(CLink* link) { CConnectorBase::RemoveLink(link); }
  void ReinsertLink(CLink* link) { ReinsertLinkImpl(link); }
  void SuspendLinks();
  void ResumeLinks();
  void OnLinksChanged();
  // Rewrites the output's stream constant after a push (nothing until the stream walk made one).
  void UpdateStreamConstant(int32_t stamp);

  // The stream constant of a data output: created by the stream walk, read by the threads that
  // push. The lock guards every field against a push racing the compile or a process teardown;
  // nothing else is called while it is held.
  struct StreamConstant {
    std::mutex lock;
    int32_t lastInitDataStamp = -1;
    int32_t lastInitSoundStamp = -1;
    int32_t monoOffset = 0;
    float value = 0.0f;
    int32_t polyOffset = 0;
    CSoundProcess* process = nullptr;
    IVarProcess* memory = nullptr;  // the data memory of that process
    IPolyStartPoint* startPoint = nullptr;
  };
  StreamConstant* GetStreamConstant() const { return m_streamConstant.load(std::memory_order_acquire); }

#define QX_PULL(RULE, FWD, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) RET NAME CP;
#include "model/inst_ops.inc"
#undef QX_PULL
  // A capture request that arrives through a link names the link.
  void R2L_CaptureMouse(int32_t stamp, CLink* link);

  int32_t m_lastAllocationStamp = -1;
  int32_t m_lastCompileStamps[4] = {-1, -1, -1, -1};
  int32_t m_lastOffsetStamp = -1;
  int32_t m_cachedOffset = 0;

 private:
  StreamConstant& Constant();
  // Leaves the recorded process (under g_engineMutex) so that its teardown never reaches a
  // deleted output.
  void LeaveSoundProcess();
  std::atomic<StreamConstant*> m_streamConstant{nullptr};
};

// Set by the front-panel code: the panel a window area belongs to. Without it, an input with
// several View links answers the first window area it is given.
extern CInstModuleGui* (*g_controlAreaPanel)(const CSchematicControlArea* area);
