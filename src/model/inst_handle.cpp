// The component handle: index paths, and the read side the editor asks of a component (kind,
// geometry, connectors, labels, tooltip) with the few module view changes it makes.
#include "model/inst_handle.h"

#include <cmath>
#include <memory>

#include "engine/synth.h"
#include "engine/view_faces.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/mouse_event.h"
#include "model/records.h"
#include "model/utility_components.h"
#include "model/wireless.h"
#include "symbols/primitive_symbol.h"
#include "symbols/text_measure.h"

namespace {

// Lookup that GetIndexPathFrom uses at a module with no parent to continue the climb from the
// component owning that property panel; null until SetPropertyPanelOwner sets it.
PropertyPanelOwner g_propertyPanelOwner = nullptr;

// Entries past a module's child count that name its proxy members.
constexpr int32_t kPanelProxyReceiverEntry = 2;
constexpr int32_t kPanelProxySenderEntry = 3;
constexpr int32_t kPropertiesProxySenderEntry = 4;

// Only modules can be excluded; null and primitives answer false.
bool IsExcludedModule(CInst* c) { return c && c->IsModule() && static_cast<CInstCustom*>(c)->IsExcluded(); }

// The entry offset past the child count of a proxy member of the module, or -1.
int32_t ProxyEntry(const CInstCustom* m, const CInst* c) {
  if (!c) return -1;
  if (c == static_cast<const CInst*>(m->GetPanelProxyReceiver())) return kPanelProxyReceiverEntry;
  if (c == static_cast<const CInst*>(m->GetPanelProxySender())) return kPanelProxySenderEntry;
  if (c == static_cast<const CInst*>(m->GetPropertiesProxySender())) return kPropertiesProxySenderEntry;
  return -1;
}

// The member an entry selects inside a module (null when it resolves to nothing).
CInst* SelectMember(CInstCustom* m, int32_t entry) {
  const auto& children = m->GetContents().GetChildren();
  const auto n = static_cast<int64_t>(children.size());
  // Entries below the child count index the children. Above it, the offset past the count picks a
  // proxy member when its proxy is on. With 5 children, entry 7 gives offset 2, the panel proxy
  // receiver, while entries 5, 6 and any negative entry give null.
  if (entry >= 0 && entry < n) return children[static_cast<size_t>(entry)];
  switch (static_cast<int64_t>(entry) - n) {
    case kPanelProxyReceiverEntry: return m->IsPanelProxyOn() ? m->GetPanelProxyReceiver() : nullptr;
    case kPanelProxySenderEntry: return m->IsPanelProxyOn() ? m->GetPanelProxySender() : nullptr;
    case kPropertiesProxySenderEntry: return m->IsPropertiesProxyOn() ? m->GetPropertiesProxySender() : nullptr;
    default: return nullptr;
  }
}

// A property component is entered through its panel's inner module, built when missing.
CInst* EnterPropertyPanel(CInst* c) {
  // Modules, null and components without the property enabled come back unchanged; the result is
  // null when no panel module exists even after CreatePropertyGui.
  if (!c || c->IsModule() || !c->IsPropertyEnabled()) return c;
  CInstCustom* inner = GetPropertyPanelModule(c->GetPropertyTarget());
  if (!inner) {
    c->CreatePropertyGui();
    inner = GetPropertyPanelModule(c->GetPropertyTarget());
  }
  return inner;
}

}  // namespace

void SetPropertyPanelOwner(PropertyPanelOwner lookup) { g_propertyPanelOwner = lookup; }

// Builds the path innermost step first: path[0] is the index in the component's own parent and the
// last entry the index inside ancestor, the order ResolveIndexPath consumes from the back. It
// gives true with an empty path when the component is ancestor, and false when ancestor is never
// reached, leaving the partial path in place.
bool CInstHandle::GetIndexPathFrom(const CInstHandle& ancestor, std::vector<int32_t>& path) const {
  path.clear();
  CInst* cur = m_inst;
  if (!cur) return false;
  if (cur == ancestor.m_inst) return true;
  // While exporting under a synth, excluded modules drop out of the numbering, so children A, X
  // (excluded), B give B the index 1; an excluded module on the path has no path at all.
  const bool exclusion = ancestor.m_inst && ancestor.m_inst->GetSynth() && IsSchematicExporting();
  if (!cur->GetParent()) return false;
  while (CInstCustom* parent = cur->GetParent()) {
    const auto& children = parent->GetContents().GetChildren();
    int32_t skipped = 0;
    bool listed = false;
    for (size_t i = 0; i < children.size(); ++i) {
      CInst* c = children[i];
      if (c == cur) {
        if (exclusion && IsExcludedModule(cur)) return false;
        path.push_back(static_cast<int32_t>(i) - skipped);
        listed = true;
        break;
      }
      if (exclusion && IsExcludedModule(c)) ++skipped;
    }
    if (!listed) {
      const int32_t member = ProxyEntry(parent, cur);
      // A component that is neither a child nor a known member has no path: one without the
      // entry would name another component.
      if (member < 0) return false;
      // Proxy members come after the counted children: 4 children, one of them excluded, and the
      // panel proxy sender give 4 - 1 + 3 = 6.
      path.push_back(static_cast<int32_t>(children.size()) - skipped + member);
    }
    if (parent == ancestor.m_inst) return true;
    cur = parent;
    // At a module with no parent, the lookup may name the component whose property panel it is,
    // and the climb continues from that component.
    if (!cur->GetParent() && g_propertyPanelOwner) {
      if (CInst* owner = g_propertyPanelOwner(static_cast<CInstCustom*>(cur))) cur = owner;
    }
  }
  return false;
}

// values[0] holds the step count and values[1..n] the steps, taken from values[n] down to
// values[1] so the outermost step comes first, matching GetIndexPathFrom. Each step enters a
// property component's panel module when needed and then selects a member.
bool CInstHandle::ResolveIndexPath(const CInstHandle& start, const int32_t* values) {
  if (!values) return false;
  CInst* cur = start.m_inst;
  uint8_t marker = start.m_marker;
  for (int32_t i = values[0]; i >= 1; --i) {
    if (!cur) return false;
    CInst* entered = EnterPropertyPanel(cur);
    if (entered != cur) marker = 0;
    cur = entered;
    if (!cur || !cur->IsModule()) return false;
    cur = SelectMember(static_cast<CInstCustom*>(cur), values[i]);
    // The start marker survives only a path with no steps; any step clears it.
    marker = 0;
  }
  // A failed step returns false and leaves this handle unchanged.
  if (!cur) return false;
  m_inst = cur;
  m_marker = marker;
  return true;
}

bool CInstHandle::ResolveIndexPath(const CInstHandle& start, const std::vector<int32_t>& path) {
  std::vector<int32_t> values;
  values.reserve(path.size() + 1);
  // Prepends the count to give the layout the pointer overload expects: path {2, 0} becomes {2, 2,
  // 0}.
  values.push_back(static_cast<int32_t>(path.size()));
  values.insert(values.end(), path.begin(), path.end());
  return ResolveIndexPath(start, values.data());
}



// ---- rounding, zoom and rectangles ----

int32_t RoundToInt32(double v) {
  // NaN gives 0; other values round half away from zero before conversion, so 2.5 gives 3 and -2.5
  // gives -3.
  if (std::isnan(v)) return 0;
  return FloatToIntSaturating(std::round(v));
}

namespace {

constexpr int kTypeModuleInput = 138;
constexpr int kTypeModuleOutput = 139;
constexpr int kTypeWirelessSender = 401;
constexpr int kTypeWirelessReceiver = 402;
constexpr int kTypeModuleWirelessSender = 419;
constexpr int kTypeTeachingGoal = 1071;
constexpr int kTypeInvisible = 41;
constexpr int kLabelFontStyle = 10;
constexpr float kLabelEm = 1.1f;
// The two characters backslash and n that join a label and a connector label.
constexpr const char* kJoin = "\\n";
// Stored as the connector name when the text after the join is empty, which keeps an empty name
// after a join apart from having no join.
constexpr const char* kEmptyConnectorLabel = "<0>";

// The zoom a handle divides by or reads from a module record.
float UsableZoom(float z) { return std::isfinite(z) && z > 0.0f ? z : 1.0f; }

// Half-open test: left and top edges hold, right and bottom do not, so with x 0 and width 10 the
// point x 10 lies outside.
bool Holds(const CRectF& r, const CPointF& p) { return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h; }

CRectF Scaled(const CRectF& r, float z) { return CRectF{r.x * z, r.y * z, r.w * z, r.h * z}; }

// The measurer asked for, or one of the process's when none is given.
class MeasurerInUse {
 public:
  explicit MeasurerInUse(ITextMeasurer* given) : m_given(given) {}
  GoSize Measure(const std::string& text, float zoom) {
    // The process measurer is created on the first measurement only and lives as long as this
    // object; a given measurer is never owned.
    if (!m_given) {
      m_own = CreateTextMeasurer();
      m_given = m_own.get();
    }
    return m_given->MeasureText(text, kLabelFontStyle, kLabelEm * zoom);
  }

 private:
  ITextMeasurer* m_given;
  std::unique_ptr<ITextMeasurer> m_own;
};

const char* const kModuleDescription =
    "Module component - these are built from low-level primitives and other modules. Double-click to go inside";
const char* const kSupersededDescription =
    "SUPERCEDED\nThis component is either no longer supported or has been replaced by an updated version.";
const char* const kModuleErrorWarning =
    "\nWARNING: module contains one or more errors. Navigate inside and look for any Ruby components with errors, "
    "infinite loops (dotted red links) or sub modules which themselves show an error";

}  // namespace

// ---- identity ----

CInstCustom* CInstHandle::AsModule() const {
  return m_inst && m_inst->IsModule() ? static_cast<CInstCustom*>(m_inst) : nullptr;
}

// True when removed is this component or one of its ancestors, so removing it takes this handle's
// component with it.
bool CInstHandle::LiesIn(const CInst* removed) const {
  if (!m_inst || !removed) return false;
  for (const CInst* c = m_inst; c; c = c->GetParent()) {
    if (c == removed) return true;
  }
  return false;
}

int CInstHandle::GetTypeId() const { return m_inst ? m_inst->GetTypeId() : 0; }
bool CInstHandle::IsModule() const { return AsModule() != nullptr; }
bool CInstHandle::IsScriptOrDll() const { return m_inst && m_inst->IsScriptOrExternal(); }
bool CInstHandle::IsResizable() const { return m_inst && m_inst->IsResizable(); }
bool CInstHandle::IsEditControl() const { return m_inst && m_inst->IsEditControl(); }

bool CInstHandle::IsWireless() const {
  const int t = GetTypeId();
  return t == kTypeWirelessSender || t == kTypeWirelessReceiver || t == kTypeModuleWirelessSender;
}
bool CInstHandle::IsWirelessSender() const {
  const int t = GetTypeId();
  return t == kTypeWirelessSender || t == kTypeModuleWirelessSender;
}
bool CInstHandle::IsPlainWirelessSender() const { return GetTypeId() == kTypeWirelessSender; }
bool CInstHandle::IsModuleWirelessSender() const { return GetTypeId() == kTypeModuleWirelessSender; }

bool CInstHandle::HasModuleGui() const {
  const CInstCustom* m = AsModule();
  return m && m->GetShownGui();
}
bool CInstHandle::IsModuleGuiPropertiesPanel() const {
  const CInstCustom* m = AsModule();
  return m && m->IsModuleGuiPropertiesPanel();
}
bool CInstHandle::HasPropertiesPanelGui() const {
  const CInstCustom* m = AsModule();
  return m && m->HasPropertiesPanelGui();
}
bool CInstHandle::HasFrontPanelGuis() const {
  const CInstCustom* m = AsModule();
  return m && m->CountFrontPanelGuis() > 0;
}
bool CInstHandle::IsFrontPanelAvailable() const {
  const CInstCustom* m = AsModule();
  return m && m->IsFrontPanelAvailable();
}
bool CInstHandle::IsPropertiesAvailable() const {
  const CInstCustom* m = AsModule();
  return m && m->IsPropertiesAvailable();
}
bool CInstHandle::IsPanelProxyShown() const {
  const CInstCustom* m = AsModule();
  return m && m->IsFrontPanelAvailable() && m->IsPanelProxyOn();
}
bool CInstHandle::IsPropertiesProxyShown() const {
  const CInstCustom* m = AsModule();
  return m && m->IsPropertiesAvailable() && m->IsPropertiesProxyOn();
}
bool CInstHandle::PanelHasMargin() const {
  CInstCustom* m = AsModule();
  return m && m->QueryModuleGui();
}
bool CInstHandle::GetFrontPanelFlag() const {
  const CInstCustom* m = AsModule();
  return m && m->FrontPanelFlag();
}
bool CInstHandle::TestFrontPanelFlags(int mask) const {
  const CInstCustom* m = AsModule();
  return m && m->TestFrontPanelFlags(static_cast<uint8_t>(mask));
}
bool CInstHandle::IsPanelNotInEditMode() const { return true; }
bool CInstHandle::IsPropertiesPinned() const {
  const CInstCustom* m = AsModule();
  return m && m->IsPropertiesPinned();
}
// A module counts as minimised when it shows no GUI, or when its shown GUI is the wide variant and
// it has no second GUI; non-modules never count.
bool CInstHandle::IsMinimised() const {
  const CInstCustom* m = AsModule();
  if (!m) return false;
  IModuleGui* held = m->GetShownGui();
  return !held || (held->IsWideVariant() && !m->GetSecondGui());
}
bool CInstHandle::HasOnlyMonoOrMidiConnectors() const { return AsModule() && m_inst->HasOnlyMonoOrMidiConnectors(); }
bool CInstHandle::HasModuleWirelessSender() const {
  CInstCustom* m = AsModule();
  return m && m->HasModuleWirelessSender();
}

CInstHandle CInstHandle::GetParent() const { return CInstHandle(m_inst ? m_inst->GetParent() : nullptr); }

// ---- geometry ----

CRectI CInstHandle::GetBoxRect() const {
  if (!m_inst) return {};
  // Rounded at zoom 1, so the scaled rectangles below start from whole grid units.
  const CRectF r = m_inst->GetSchematicRect(1.0f);
  return CRectI{RoundToInt32(r.x), RoundToInt32(r.y), RoundToInt32(r.w), RoundToInt32(r.h)};
}

CRectF CInstHandle::GetBoxRectScaled(float zoom) const {
  if (!m_inst) return {};
  // Scales the rounded box, so the result is a multiple of zoom: a box x of 3.4 rounds to 3 and
  // becomes 6 at zoom 2.
  const CRectI b = GetBoxRect();
  return CRectF{static_cast<float>(b.x) * zoom, static_cast<float>(b.y) * zoom, static_cast<float>(b.w) * zoom,
                static_cast<float>(b.h) * zoom};
}

CRectF CInstHandle::GetBoxRectWithoutMargin(float zoom) const {
  CRectF r = GetBoxRectScaled(zoom);
  // Modules whose GUI query succeeds lose 3 zoom units of width and one of height: width 20 at
  // zoom 2 becomes 14.
  if (PanelHasMargin()) {
    r.w -= 3.0f * zoom;
    r.h -= zoom;
  }
  return r;
}

CRectF CInstHandle::GetPanelRect(float zoom) const {
  const CInstCustom* m = AsModule();
  if (!m) return {};
  const CRectF r = m->GetFrontPanelRect();
  // At zoom 1 the stored panel rectangle is returned as it is.
  return zoom == 1.0f ? r : Scaled(r, zoom);
}

CPointF CInstHandle::GetModuleFrameInset(float zoom) const {
  return IsModule() ? CPointF{2.0f * zoom, 0.0f} : CPointF{};
}

CRectF CInstHandle::GetLabelRect(float zoom, ITextMeasurer* measurer) const {
  if (!m_inst) return {};
  MeasurerInUse text(measurer);
  const CInstCustom* module = AsModule();
  const float hd = text.Measure("Dummy", zoom).h;
  const float m = module ? 1.0f : 0.0f;
  // The rectangle sits 1.5 grid units above the component, raised by 0.3 of a sample text height
  // and 1.4 of that height tall, and modules start one unit further left. Without a label its
  // width is the box width less 2 zoom units.
  CRectF r{(static_cast<float>(m_inst->GetX()) - m) * zoom, (static_cast<float>(m_inst->GetY()) - 1.5f) * zoom - 0.3f * hd,
           GetBoxRectScaled(zoom).w - 2.0f * zoom, 1.4f * hd};
  const std::string& label = m_inst->GetLabel();
  if (!label.empty()) {
    const GoSize l = text.Measure(label, zoom);
    float t = 0.0f;
    if (module) {
      t = static_cast<float>(module->GetBoxWidth()) * zoom;
    } else if (m_inst->GetSymbol()) {
      t = GetBoxRectScaled(zoom).w;
    }
    // A label wider than t is centred on it: width 30 against 20 moves x left by 5. A primitive
    // without a symbol has t 0 and shifts by half the label width.
    if (l.w > t) r.x -= (l.w - t) * 0.5f;
    r.w = l.w + 0.6f * l.h;
  }
  return r;
}

bool CInstHandle::HitLabel(const CPointF& point, float zoom, ITextMeasurer* measurer) const {
  if (!m_inst) return false;
  // The height of the rectangle does not depend on the label: most points fail there, before
  // the label is measured.
  MeasurerInUse text(measurer);
  const float hd = text.Measure("Dummy", zoom).h;
  const float top = (static_cast<float>(m_inst->GetY()) - 1.5f) * zoom - 0.3f * hd;
  if (!(top <= point.y && point.y < top + 1.4f * hd)) return false;
  return Holds(GetLabelRect(zoom, measurer), point);
}

bool CInstHandle::HitPropertiesButton(const CPointF& p, float zoom) const {
  if (!HasPropertiesPanelGui()) return false;
  const CRectF b = GetBoxRectScaled(zoom);
  const float right = b.x + b.w, bottom = b.y + b.h;
  // The button covers x from 3 to 1 zoom units left of the right edge within the bottom 2 zoom
  // units: right edge 100 at zoom 8 gives x from 76 up to 92.
  return right - 3.0f * zoom <= p.x && p.x < right - zoom && bottom - 2.0f * zoom <= p.y && p.y < bottom;
}

bool CInstHandle::HitResizeHandle(const CPointF& p, float zoom) const {
  if (!IsResizable()) return false;
  const CRectF b = GetBoxRectScaled(zoom);
  const float right = b.x + b.w, bottom = b.y + b.h;
  // The handle spans the last zoom unit inside the box plus one unscaled unit past the right and
  // bottom edges.
  return right - zoom <= p.x && p.x < right + 1.0f && bottom - zoom <= p.y && p.y < bottom + 1.0f;
}

bool CInstHandle::ContainsPanelPoint(const CPointF& p, float zoom) const {
  if (!m_inst) return false;
  const float z = UsableZoom(zoom);
  // Turns the view point into grid units local to the component: x 96 at zoom 8 with the component
  // at x 10 gives 2.
  return m_inst->ContainsPoint(p.x / z - static_cast<float>(m_inst->GetX()), p.y / z - static_cast<float>(m_inst->GetY()));
}

CMousePositionInfo* CInstHandle::GetCursorInfoAt(const CPointF& p, float zoom) const {
  if (!m_inst) return nullptr;
  const float z = UsableZoom(zoom);
  return m_inst->GetSchematicCursorInfo(
      CPointF{p.x / z - static_cast<float>(m_inst->GetX()), p.y / z - static_cast<float>(m_inst->GetY())});
}

float CInstHandle::GetZoom() const {
  const CInstCustom* m = AsModule();
  // Non-modules report 8.
  return m ? UsableZoom(m->GetZoom()) : 8.0f;
}

CPointF CInstHandle::GetViewOffset() const {
  const CInstCustom* m = AsModule();
  return m ? CPointF{m->GetViewX(), m->GetViewY()} : CPointF{};
}

// ---- connectors ----

int CInstHandle::GetInputCount() const { return m_inst ? static_cast<int>(m_inst->GetInputCount()) : 0; }
int CInstHandle::GetOutputCount() const { return m_inst ? static_cast<int>(m_inst->GetOutputCount()) : 0; }
// Connectors share one index space with inputs first: with 3 inputs and 2 outputs, indices 0 to 2
// are inputs, 3 and 4 are outputs 0 and 1, and 5 is neither.
bool CInstHandle::IsInputIndex(int index) const { return index >= 0 && index < GetInputCount(); }
bool CInstHandle::IsOutputIndex(int index) const {
  return index >= GetInputCount() && index - GetInputCount() < GetOutputCount();
}

// Null for any index outside both ranges, including the -1 FindConnectorAt returns.
CConnectorBase* CInstHandle::GetConnector(int index) const {
  if (IsInputIndex(index)) return m_inst->Inputs()[static_cast<size_t>(index)];
  if (IsOutputIndex(index)) return m_inst->Outputs()[static_cast<size_t>(index - GetInputCount())];
  return nullptr;
}

int CInstHandle::GetConnectorType(int index) const {
  const CConnectorBase* c = GetConnector(index);
  return c ? c->GetType() : 0;
}
int CInstHandle::GetInputType(int inputIndex) const { return IsInputIndex(inputIndex) ? GetConnectorType(inputIndex) : 0; }
int CInstHandle::GetOutputType(int index) const { return IsOutputIndex(index) ? GetConnectorType(index) : 0; }

std::vector<int32_t> CInstHandle::GetConnectorTypeChoices(int index) const {
  std::vector<int32_t> choices;
  if (IsInputIndex(index)) {
    m_inst->GetInputTypeChoices(choices, index);
  } else if (IsOutputIndex(index)) {
    m_inst->GetOutputTypeChoices(choices, index - GetInputCount());
  }
  return choices;
}

bool CInstHandle::CanSetConnectorType(int index) const {
  if (IsInputIndex(index)) return m_inst->CanSetInputType(index);
  if (IsOutputIndex(index)) return m_inst->CanSetOutputType(index - GetInputCount());
  return false;
}

bool CInstHandle::IsConnectorLinked(int index) const {
  const CConnectorBase* c = GetConnector(index);
  return c && c->IsLinked();
}
bool CInstHandle::IsInputLinked(int inputIndex) const { return IsInputIndex(inputIndex) && IsConnectorLinked(inputIndex); }

std::string CInstHandle::GetConnectorLabel(int index) const {
  // A module's connector labels come from its input and output components: the connector name when
  // it is not empty, otherwise that component's label, and an empty string when no such component
  // exists.
  if (CInstCustom* m = AsModule()) {
    const CInst* port = nullptr;
    const std::string* name = nullptr;
    if (IsInputIndex(index) && static_cast<size_t>(index) < m->ModuleInputs().size()) {
      const CInstAllIn* in = m->ModuleInputs()[static_cast<size_t>(index)];
      port = in;
      if (in) name = &in->GetConnectorName();
    } else if (IsOutputIndex(index) && static_cast<size_t>(index - GetInputCount()) < m->ModuleOutputs().size()) {
      const CInstAllOut* out = m->ModuleOutputs()[static_cast<size_t>(index - GetInputCount())];
      port = out;
      if (out) name = &out->GetConnectorName();
    }
    if (!port) return std::string();
    return !name->empty() ? *name : port->GetLabel();
  }
  const CConnectorBase* c = GetConnector(index);
  return c ? c->GetLabel() : std::string();
}

uint32_t CInstHandle::GetOutputColour(int index, float shading) const {
  // A non-output index gives the fixed value 0x80000000 instead of a colour.
  return IsOutputIndex(index) ? GetConnector(index)->GetTypeColour(shading) : 0x80000000u;
}

CPointF CInstHandle::GetConnectorPoint(int index, float zoom) const {
  const CConnectorBase* c = GetConnector(index);
  if (!c) return {};
  const CPointF p = c->GetPosition();
  return CPointF{p.x * zoom, p.y * zoom};
}

CRectF CInstHandle::GetConnectorRect(int index, float zoom) const {
  const CConnectorBase* c = GetConnector(index);
  return c ? Scaled(c->GetRect(), zoom) : CRectF{};
}

int CInstHandle::FindConnectorAt(const CPointF& point, float zoom) const {
  if (!m_inst) return -1;
  const float z = UsableZoom(zoom);
  const CPointF p{point.x / z, point.y / z};
  const int n = GetConnectorCount();
  // The first connector whose rectangle holds the point in grid units wins, inputs before outputs;
  // if it is invisible the search ends with -1 instead of going on to later connectors.
  for (int i = 0; i < n; ++i) {
    const CConnectorBase* c = GetConnector(i);
    if (Holds(c->GetRect(), p)) return c->GetType() == kTypeInvisible ? -1 : i;
  }
  return -1;
}

CConnectorBase* CInstHandle::GetConnectorAt(const CPointF& point, float zoom) const {
  return GetConnector(FindConnectorAt(point, zoom));
}

// ---- labels and texts ----

std::string CInstHandle::GetLabel() const { return m_inst ? m_inst->GetLabel() : std::string(); }
std::string CInstHandle::GetDescription() const { return m_inst ? m_inst->GetDescription() : std::string(); }

namespace {

// The connector label of a module input or output component (types 138 and 139), or null.
const std::string* PortConnectorName(const CInst* c) {
  const int t = c ? c->GetTypeId() : 0;
  if (t == kTypeModuleInput) {
    if (auto* in = dynamic_cast<const CInstAllIn*>(c)) return &in->GetConnectorName();
  } else if (t == kTypeModuleOutput) {
    if (auto* out = dynamic_cast<const CInstAllOut*>(c)) return &out->GetConnectorName();
  }
  return nullptr;
}

void SetPortConnectorName(CInst* c, std::string name) {
  if (auto* in = dynamic_cast<CInstAllIn*>(c)) {
    in->SetConnectorName(std::move(name));
  } else if (auto* out = dynamic_cast<CInstAllOut*>(c)) {
    out->SetConnectorName(std::move(name));
  }
}

}  // namespace

std::string CInstHandle::GetDisplayLabel() const {
  if (!m_inst) return std::string();
  const std::string& label = m_inst->GetLabel();
  const std::string* name = PortConnectorName(m_inst);
  if (!name || name->empty()) return label;
  // Label Gain with name amt gives Gain, the two join characters, then amt; the empty marker gives
  // Gain and the join alone, and an empty name gives just Gain.
  if (*name == kEmptyConnectorLabel) return label + kJoin;
  return label + kJoin + *name;
}

void CInstHandle::SetLabel(const std::string& text) const {
  if (!m_inst) return;
  if (!m_inst->GetSymbol()) {
    m_inst->SetLabel(text);
    return;
  }
  // The reverse of GetDisplayLabel: the text splits at the first join, and what follows the two
  // join characters becomes the connector name, or the empty marker when nothing follows. Text
  // without a join clears the name.
  if (PortConnectorName(m_inst)) {
    const size_t at = text.find(kJoin);
    if (at == std::string::npos) {
      m_inst->SetLabel(text);
      SetPortConnectorName(m_inst, std::string());
    } else {
      std::string after = text.substr(at + 2);
      m_inst->SetLabel(text.substr(0, at));
      SetPortConnectorName(m_inst, after.empty() ? std::string(kEmptyConnectorLabel) : std::move(after));
    }
    return;
  }
  m_inst->SetLabel(text);
  // A teaching goal's label is its name: a renamed goal is open again and the progress shows it.
  if (m_inst->GetTypeId() == kTypeTeachingGoal) {
    if (auto* goal = dynamic_cast<ITeachingGoal*>(m_inst)) {
      if (goal->IsGoalCompleted()) goal->SetGoalCompleted(false);
      if (CSynth* s = m_inst->GetSynth()) s->UpdateGoalProgress();
    }
  }
}

std::string CInstHandle::GetTooltipText() const {
  if (!m_inst) return std::string();
  // The display name comes first, with an (R&D) suffix for flagged primitives. For a module, a
  // help component's text replaces the name and drops the description; otherwise the module label
  // and, when it has children, the module description are used.
  std::string name = m_inst->GetDisplayName();
  std::string desc = GetDescription();
  CInstCustom* module = AsModule();
  if (!module && m_inst->GetSymbol() && (m_inst->GetSymbol()->GetFlags() & kSymbolResearch) != 0) name += " (R&D)";
  if (module) {
    if (CInstMHelp* help = FindHelpComponent(module)) {
      name = help->GetText();
      desc.clear();
    } else {
      if (!module->GetLabel().empty()) name = module->GetLabel();
      if (module->GetContents().GetChildCount() > 0) desc = kModuleDescription;
    }
  }
  // The superseded text replaces any description before a module error appends its warning; an
  // empty description leaves just the name.
  if (m_inst->HasSymbolFlag8()) desc = kSupersededDescription;
  if (module && module->HasError()) desc += kModuleErrorWarning;
  return desc.empty() ? name : name + "\n" + desc;
}

// ---- module view state ----

void CInstHandle::SetZoom(float z) const {
  // Zoom is clamped to at least 1, and NaN or infinities also give 1, though GetZoom accepts any
  // positive stored value.
  if (CInstCustom* m = AsModule()) m->SetZoom(std::isfinite(z) && z > 1.0f ? z : 1.0f);
}

void CInstHandle::SetViewOffset(float x, float y) const {
  if (CInstCustom* m = AsModule()) m->SetView(x, y);
}

bool CInstHandle::MakeShownModule() const {
  CInstCustom* m = AsModule();
  CSynth* s = m ? m->GetSynth() : nullptr;
  // Non-modules and modules without a synth give false and change nothing.
  if (!s) return false;
  s->SetShownModule(m);
  return true;
}

bool CInstHandle::ShowPropertiesPanel() const {
  CInstCustom* m = AsModule();
  if (!m || !m->HasPropertiesPanelGui()) return false;
  m->ShowPropertiesPanel();
  return true;
}

// ---- mouse and file events ----

bool CInstHandle::SendMouse(int kind, const CPointF& p, float zoom, float wheel,
                            const std::vector<std::string>* files) const {
  if (!m_inst) return false;
  // The point is divided by the usable zoom into grid units, and the zoom travels in the event;
  // the result is the handled flag the component leaves set.
  const float z = UsableZoom(zoom);
  CMouseEvent event(kind, p.x / z, p.y / z, z);
  event.m_wheel = wheel;
  // Given file names are copied into the event.
  if (files) event.m_files = *files;
  m_inst->OnSchematicMouse(event);
  return event.m_handled;
}

bool CInstHandle::SendLButtonDown(const CPointF& p, float z) const { return SendMouse(kMouseLeftDown, p, z, 0, nullptr); }
bool CInstHandle::SendLButtonUp(const CPointF& p, float z) const { return SendMouse(kMouseLeftUp, p, z, 0, nullptr); }
bool CInstHandle::SendCaptureEnd(const CPointF& p, float z) const {
  return SendMouse(kMouseLeftUpEndingCapture, p, z, 0, nullptr);
}
bool CInstHandle::SendMouseMove(const CPointF& p, float z) const { return SendMouse(kMouseMove, p, z, 0, nullptr); }
bool CInstHandle::SendCapturedMove(const CPointF& p, float z) const {
  return SendMouse(kMouseCapturedMove, p, z, 0, nullptr);
}
bool CInstHandle::SendRButtonDown(const CPointF& p, float z) const { return SendMouse(kMouseRightDown, p, z, 0, nullptr); }
bool CInstHandle::SendRButtonUp(const CPointF& p, float z) const { return SendMouse(kMouseRightUp, p, z, 0, nullptr); }
bool CInstHandle::SendLDoubleClick(const CPointF& p, float z) const {
  return SendMouse(kMouseLeftDouble, p, z, 0, nullptr);
}
bool CInstHandle::SendRDoubleClick(const CPointF& p, float z) const {
  return SendMouse(kMouseRightDouble, p, z, 0, nullptr);
}
bool CInstHandle::SendWheel(const CPointF& p, float z, float wheel) const {
  return SendMouse(kMouseWheel, p, z, wheel, nullptr);
}
bool CInstHandle::SendCapturedWheel(const CPointF& p, float z, float wheel) const {
  return SendMouse(kMouseWheelCaptured, p, z, wheel, nullptr);
}
bool CInstHandle::SendFilesOver(const CPointF& p, float z, const std::vector<std::string>& files) const {
  return SendMouse(kMouseDragOver, p, z, 0, &files);
}
bool CInstHandle::SendDragLeave(const CPointF& p, float z, const std::vector<std::string>& files) const {
  return SendMouse(kMouseDragLeave, p, z, 0, &files);
}
bool CInstHandle::SendFilesDropped(const CPointF& p, float z, const std::vector<std::string>& files) const {
  return SendMouse(kMouseDrop, p, z, 0, &files);
}
