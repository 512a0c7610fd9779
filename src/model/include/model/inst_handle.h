#pragma once
// A component handle: a component pointer (possibly null) and a one-byte marker, the value by
// which the editor names a component and asks everything about it. It owns nothing and does not
// keep its component alive: whoever stores handles listens to the removal notification
// (model/removal_notice.h) and empties those that name a removed component or lie inside it
// (LiesIn). Every operation is safe on an empty handle and answers its neutral value (false, 0,
// -1 for an index, an empty text, list or rectangle); module-only operations answer it for other
// components too.
//
// Vocabulary of the editor:
// - combined connector index: inputs 0 to nIn - 1 in input order, then outputs nIn to
//   nIn + nOut - 1; an index outside both ranges selects nothing;
// - grid units are the model's positions and sizes; a zoom is pixels per grid unit, and a scaled
//   value is multiplied by it (positions too). A zoom that is not finite or not above 0 counts as
//   1 wherever a handle divides by it or reads it from a module;
// - rectangles are x, y, width, height; a point lies inside when x <= px < x + width and
//   y <= py < y + height.
//
// Index paths name a component below an ancestor module independently of pointers: the first
// entry is the component's position in its parent, the next that parent's position in its own
// parent, and so on up to the position directly below the ancestor. Inside a module with n
// children the entries n + 2, n + 3 and n + 4 name the panel proxy's receiver, the panel proxy's
// sender and the properties proxy's sender (only while that proxy is on); n and n + 1 are kept
// for the proxies' panels, which resolve to nothing here. A path crosses into the private panel
// module of a property component without an entry of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "model/values.h"

class ITextMeasurer;

// A box in whole grid units.
struct CRectI {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const CRectI&) const = default;
};

// Nearest integer, halves away from zero, saturated at the int32 range; 0 for NaN.
int32_t RoundToInt32(double v);

class CInstHandle {
 public:
  CInstHandle() = default;
  explicit CInstHandle(CInst* component) : m_inst(component) {}

  CInst* Get() const { return m_inst; }
  uint8_t GetMarker() const { return m_marker; }
  bool IsEmpty() const { return m_inst == nullptr; }
  bool operator==(const CInstHandle&) const = default;
  // Names the same component (markers aside).
  bool Names(const CInstHandle& other) const { return m_inst == other.m_inst; }
  // Names the removed component or a component inside it (false for an empty handle). Walks
  // parents only, so it may be asked while the removed component is being destroyed.
  bool LiesIn(const CInst* removed) const;

  // The path from the ancestor down to this component (empty for the ancestor itself). While
  // the ancestor's engine exports, excluded modules count as absent and a path into one fails.
  // False when the component does not lie below the ancestor.
  bool GetIndexPathFrom(const CInstHandle& ancestor, std::vector<int32_t>& path) const;
  // values[0] is the entry count k, values[1..k] the path as above, applied from the last entry.
  // On success the handle becomes the component found; otherwise it is left unchanged.
  bool ResolveIndexPath(const CInstHandle& start, const int32_t* values);
  // The same with the path as a list (innermost first).
  bool ResolveIndexPath(const CInstHandle& start, const std::vector<int32_t>& path);

  // ---- kind and identity ----
  // The type id of the primitive symbol, 0 when none.
  int GetTypeId() const;
  bool IsModule() const;
  bool CanEnter() const { return IsModule(); }
  bool IsScriptOrDll() const;
  bool IsResizable() const;
  bool IsEditControl() const;
  // Type ids 401, 402 and 419; senders 401 and 419; 401; 419.
  bool IsWireless() const;
  bool IsWirelessSender() const;
  bool IsPlainWirelessSender() const;
  bool IsModuleWirelessSender() const;
  // A module whose box holds (shows) a module GUI; ... a properties panel.
  bool HasModuleGui() const;
  bool IsModuleGuiPropertiesPanel() const;
  // A module with a properties panel inside; with a front panel inside.
  bool HasPropertiesPanelGui() const;
  bool HasFrontPanelGuis() const;
  bool IsFrontPanelAvailable() const;
  bool IsPropertiesAvailable() const;
  bool IsPanelProxyShown() const;
  bool IsPropertiesProxyShown() const;
  // A module whose shown GUI adds a margin, or that shows none.
  bool PanelHasMargin() const;
  bool GetFrontPanelFlag() const;
  bool TestFrontPanelFlags(int mask) const;
  // False only for a module whose held GUI is edited in its box; the model keeps no panel-edit
  // state, so this is true for every component.
  bool IsPanelNotInEditMode() const;
  bool IsPropertiesPinned() const;
  // A module whose box shows no front panel: no GUI held, or a properties panel held with no
  // front panel recorded beside it.
  bool IsMinimised() const;
  bool HasOnlyMonoOrMidiConnectors() const;
  bool HasModuleWirelessSender() const;
  // The containing module (marker 0); empty for a root module.
  CInstHandle GetParent() const;

  // ---- geometry (zoom in pixels per grid unit) ----
  // The schematic rectangle at scale 1, each field rounded (RoundToInt32).
  CRectI GetBoxRect() const;
  CRectF GetBoxRectScaled(float zoom) const;
  // For a module with a margin, 3 x zoom narrower and 1 x zoom lower.
  CRectF GetBoxRectWithoutMargin(float zoom) const;
  // A module's front-panel rectangle, scaled unless the zoom is exactly 1.
  CRectF GetPanelRect(float zoom) const;
  // (2 x zoom, 0) for a module.
  CPointF GetModuleFrameInset(float zoom) const;
  // Where the label is drawn and edited: measured in the UI font style 10 at 1.1 x zoom through
  // the measurer (null: one from CreateTextMeasurer). A label wider than the box is centred on it.
  CRectF GetLabelRect(float zoom, ITextMeasurer* measurer = nullptr) const;
  bool HitLabel(const CPointF& point, float zoom, ITextMeasurer* measurer = nullptr) const;
  // The properties button of a module with a properties panel: x from right - 3 zoom to
  // right - zoom, y from bottom - 2 zoom to the bottom of the scaled box.
  bool HitPropertiesButton(const CPointF& point, float zoom) const;
  // The square of zoom + 1 pixels at the lower right corner of a resizable box.
  bool HitResizeHandle(const CPointF& point, float zoom) const;
  // The component's own tests at the component-relative grid point of a module-pixel point.
  bool ContainsPanelPoint(const CPointF& point, float zoom) const;
  CMousePositionInfo* GetCursorInfoAt(const CPointF& point, float zoom) const;
  // A module's zoom (a stored zoom that is not finite or not above 0 reads as 1); 8 otherwise.
  float GetZoom() const;
  CPointF GetViewOffset() const;

  // ---- connectors (index = combined index) ----
  int GetInputCount() const;
  int GetOutputCount() const;
  int GetConnectorCount() const { return GetInputCount() + GetOutputCount(); }
  bool IsInputIndex(int index) const;
  bool IsOutputIndex(int index) const;
  CConnectorBase* GetConnector(int index) const;
  int GetConnectorType(int index) const;
  int GetInputType(int inputIndex) const;
  int GetOutputType(int index) const;
  std::vector<int32_t> GetConnectorTypeChoices(int index) const;
  bool CanSetConnectorType(int index) const;
  bool IsConnectorLinked(int index) const;
  bool IsInputLinked(int inputIndex) const;
  // A module's connector is labelled by its module input or output component (its connector
  // name, "<0>" included, else its label); other connectors by their own label.
  std::string GetConnectorLabel(int index) const;
  // The output's type colour for the shading; 0x80000000 when the index is no output.
  uint32_t GetOutputColour(int index, float shading) const;
  CPointF GetConnectorPoint(int index, float zoom) const;
  CRectF GetConnectorRect(int index, float zoom) const;
  // The first connector in combined order whose rectangle holds the point (module pixels); -1
  // when none does or when that connector is Invisible (41).
  int FindConnectorAt(const CPointF& point, float zoom) const;
  CConnectorBase* GetConnectorAt(const CPointF& point, float zoom) const;

  // ---- labels and texts ----
  std::string GetLabel() const;
  std::string GetDescription() const;
  // For module inputs and outputs (138, 139) the label and connector label joined by the two
  // characters backslash and n ("<0>" stands for an empty connector label after them).
  std::string GetDisplayLabel() const;
  std::string GetTooltipText() const;
  // The inverse of GetDisplayLabel for 138 and 139; the teaching goal (1071) takes it as its
  // goal name; every other component takes it as its label.
  void SetLabel(const std::string& text) const;

  // ---- module view state ----
  // The zoom becomes z when it is finite and above 1, else 1.
  void SetZoom(float z) const;
  void SetViewOffset(float x, float y) const;
  // The module's engine shows it; false for other components and without an engine.
  bool MakeShownModule() const;
  // Switches the box between its properties panel and its front panel; false (nothing done)
  // without a properties panel.
  bool ShowPropertiesPanel() const;

  // ---- mouse and file events ----
  // Each builds a CMouseEvent of its kind (model/mouse_event.h) at the point, given in module
  // pixels and divided by the zoom into grid units, with the zoom as its scale; the wheel
  // operations add the notches, the file operations a copy of the names. The component's
  // OnSchematicMouse gets it (a module passes it to its front panel); the answer is its handled
  // mark. An empty handle sends nothing and answers false. UI thread.
  bool SendLButtonDown(const CPointF& point, float zoom) const;
  bool SendLButtonUp(const CPointF& point, float zoom) const;
  bool SendCaptureEnd(const CPointF& point, float zoom) const;
  bool SendMouseMove(const CPointF& point, float zoom) const;
  bool SendCapturedMove(const CPointF& point, float zoom) const;
  bool SendRButtonDown(const CPointF& point, float zoom) const;
  bool SendRButtonUp(const CPointF& point, float zoom) const;
  bool SendLDoubleClick(const CPointF& point, float zoom) const;
  bool SendRDoubleClick(const CPointF& point, float zoom) const;
  bool SendWheel(const CPointF& point, float zoom, float wheel) const;
  bool SendCapturedWheel(const CPointF& point, float zoom, float wheel) const;
  bool SendFilesOver(const CPointF& point, float zoom, const std::vector<std::string>& files) const;
  bool SendDragLeave(const CPointF& point, float zoom, const std::vector<std::string>& files) const;
  bool SendFilesDropped(const CPointF& point, float zoom, const std::vector<std::string>& files) const;

 private:
  CInstCustom* AsModule() const;
  bool SendMouse(int kind, const CPointF& point, float zoom, float wheel, const std::vector<std::string>* files) const;

  CInst* m_inst = nullptr;
  uint8_t m_marker = 0;
};

// The component that owns the property panel whose inner module is this root module (a module
// without parent), found through the panel's first property port; the panel is marked edited.
// The front-panel code installs it; without one, a path ends at a root module.
using PropertyPanelOwner = CInst* (*)(CInstCustom* root);
void SetPropertyPanelOwner(PropertyPanelOwner lookup);
