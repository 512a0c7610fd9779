#pragma once
// What a module asks of the module GUI components inside it (front panels, type 1191, and
// properties panels, type 1192): the front-panel library implements this face, so that the
// model knows panels without knowing their class. A module GUI announces itself to its module
// (CInstCustom::SetModuleGui) when it is created or inserted and leaves (RemoveModuleGui) when
// it is destroyed or removed; a panel built for a module's proxy carries the proxy marker and
// never joins the module's list.
#include <cstdint>
#include <vector>

#include "model/values.h"

class CInstWirelessIn;

// A View component that changes coordinates for what lies below it (a zoom, a section): it maps
// a rectangle from below it to above it (ToOuter) and back (ToInner).
class IGuiItemTransform {
 public:
  virtual ~IGuiItemTransform() = default;
  virtual CRectF ToOuter(const CRectF& rect) = 0;
  virtual CRectF ToInner(const CRectF& rect) = 0;
};

// The front-panel items found down a View chain, in the order they answered, each with the
// transforms met between it and the collecting panel, innermost first.
class CGuiItemList {
 public:
  void Append(CInst* item) { m_items.push_back(Entry{item, {}}); }
  void Append(CInst* item, std::vector<IGuiItemTransform*> transforms) {
    m_items.push_back(Entry{item, std::move(transforms)});
  }
  bool IsEmpty() const { return m_items.empty(); }
  size_t GetCount() const { return m_items.size(); }
  CInst* GetAt(size_t i) const { return i < m_items.size() ? m_items[i].item : nullptr; }
  const std::vector<IGuiItemTransform*>& GetTransforms(size_t i) const { return m_items.at(i).transforms; }
  // Adds the transform outside the ones the entry has.
  void AppendTransform(size_t i, IGuiItemTransform* t) {
    if (i < m_items.size()) m_items[i].transforms.push_back(t);
  }

 private:
  struct Entry {
    CInst* item;
    std::vector<IGuiItemTransform*> transforms;
  };
  std::vector<Entry> m_items;
};

class IModuleGui {
 public:
  // The component itself (its connectors, payload, schematic operations).
  virtual CInst* GetGuiComponent() = 0;
  // True for the properties panel (types 1192 and 400).
  virtual bool IsWideVariant() = 0;
  virtual bool HasMargin() = 0;
  // The items down the panel's View output; true when any was found.
  virtual bool CollectGuiItems(CGuiItemList& items) = 0;
  // The wireless sender down the View output when exactly one answers (its receivers are
  // appended to the list); true when the list is not empty.
  virtual bool FindWirelessOut(std::vector<CInstWirelessIn*>& receivers, CInstWirelessOut*& sender) = 0;
  virtual void SetInnerRect(const CRectF& rect, bool announce) = 0;
  // The panel's size changed: the inner rectangle follows the anchored edges.
  virtual void ApplyAnchors() = 0;
  // The hit test at a point in panel coordinates (null for nothing).
  virtual CMousePositionInfo* GetMousePositionInfo(const CPointF& point) = 0;
  // (x, y, inner width, inner height); all 0 without a parent module.
  virtual CRectF GetPanelRect() = 0;
  // The panel's box size in grid units: the module's box while the panel is shown on it.
  virtual float GetPanelWidth() const = 0;
  virtual float GetPanelHeight() const = 0;
  virtual void SetPanelWidth(float width) = 0;
  virtual void SetPanelHeight(float height) = 0;
  virtual uint8_t GetEditorFlag() const = 0;
  virtual void SetEditorFlag(uint8_t value) = 0;
  // Bits 1 left, 2 top, 4 right, 8 bottom: the sides of the inner rectangle on the box margin.
  virtual uint8_t GetEdgeFlags() const = 0;
  virtual bool IsProxyGui() const = 0;
  virtual void SetProxyGui(bool on) = 0;

 protected:
  ~IModuleGui() = default;
};

// Creates a module GUI of type 1191 or 1192 in the module at (x, y); with join it announces
// itself to the module (the factory's way), without it it stays out of the module's list (the
// proxies' way). The front-panel library installs the creator; without one (or for another
// type) nothing is made.
// A panel size as a whole box size (towards zero); a damaged one (not finite, or beyond 2^20)
// is held to that range.
inline int32_t PanelSizeToBoxSize(float v) {
  constexpr float kLimit = 1 << 20;
  if (!(v > -kLimit)) return -(1 << 20);
  if (!(v < kLimit)) return 1 << 20;
  return static_cast<int32_t>(v);
}

using ModuleGuiCreator = IModuleGui* (*)(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join);
void SetModuleGuiCreator(ModuleGuiCreator creator);
IModuleGui* CreateModuleGui(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join);
