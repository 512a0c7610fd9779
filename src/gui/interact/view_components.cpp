// The view area and size, the zoom, the section and the panel resize components.
#include <algorithm>
#include <cmath>

#include "engine/synth.h"
#include "gui/interact_components.h"
#include "gui/module_gui.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/module_gui.h"
#include "model/mouse_event.h"
#include "platform/gdiplus.h"

namespace {

// Position and size are scaled alike.
CRectF Scaled(const CRectF& r, float k) { return CRectF{r.x * k, r.y * k, r.w * k, r.h * k}; }

// The items found below, each with the transform appended, into the caller's list.
void CollectThrough(CConnectorOut* out, IGuiItemTransform* t, int32_t stamp, CGuiItemList& items) {
  // Each item keeps its own transform chain with t added at the end. Because every level appends
  // itself after the levels below, the chain runs from the nearest component outward.
  CGuiItemList below;
  out->L2R_GetGuiItems(stamp, below);
  for (size_t i = 0; i < below.GetCount(); ++i) {
    std::vector<IGuiItemTransform*> chain = below.GetTransforms(i);
    chain.push_back(t);
    items.Append(below.GetAt(i), std::move(chain));
  }
}

}  // namespace

// ---- area and size ----

CRectF* CInstViewArea::R2L_GetArea(int32_t stamp, int16_t) {
  // The view's size placed at the origin. The result lives in m_area, so the returned pointer
  // stays valid until the next call.
  const CRectF* v = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetViewArea(stamp);
  if (!v) return nullptr;
  m_area = CRectF{0.0f, 0.0f, v->w, v->h};
  return &m_area;
}

void CInstViewArea::L2R_ViewAreaChanged(int32_t, int16_t) {
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(NewEventStamp());
}

float CInstViewSize::R2L_GetFloat(int32_t stamp, int16_t index) {
  const CRectF* v = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetViewArea(stamp);
  if (!v) return 0.0f;
  // Index 0 gives the width and any other index the height; without a view both read 0.
  return index == 0 ? v->w : v->h;
}

void CInstViewSize::L2R_ViewAreaChanged(int32_t, int16_t) {
  // Both size outputs are triggered, each with its own new stamp.
  for (size_t i = 0; i < 2 && i < m_outputs.size(); ++i) m_outputs[i]->L2R_TriggerId(NewEventStamp());
}

// ---- zoom ----

float CInstViewScale::Zoom() {
  // The absolute value of input 1 is used. A zero, NaN, infinite or missing zoom counts as 1; for
  // example -2 gives 2.
  const float z = m_inputs.size() > 1 ? std::fabs(m_inputs[1]->R2L_GetFloat(NewEventStamp())) : 0.0f;
  return z > 0.0f && std::isfinite(z) ? z : 1.0f;
}

void CInstViewScale::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t,
                              const CRectF* clip) {
  // The zoom multiplies the caller's scale for everything drawn below.
  if (!m_outputs.empty()) m_outputs[0]->L2R_Draw(stamp, g, x, y, scale * Zoom(), clip);
}

void CInstViewScale::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  if (m_outputs.empty()) return;
  const float k = Zoom();
  CMousePointScope restore(event);
  // Mouse points go down divided by the zoom; with zoom 2, (40,20) becomes (20,10). The scope puts
  // the caller's point back afterwards.
  event.m_point.x /= k;
  event.m_point.y /= k;
  m_outputs[0]->L2R_Mouse(stamp, event);
}

CMousePositionInfo* CInstViewScale::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& p, int16_t) {
  if (m_outputs.empty()) return nullptr;
  const float k = Zoom();
  return m_outputs[0]->L2R_GetMousePositionInfo(stamp, CPointF{p.x / k, p.y / k});
}

CRectF* CInstViewScale::R2L_GetViewArea(int32_t stamp, int16_t) {
  const CRectF* v = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetViewArea(stamp);
  if (!v) return nullptr;
  // The components below see the view shrunk by the zoom: a 200 x 100 view at zoom 2 becomes 100 x
  // 50, position included.
  m_area = Scaled(*v, 1.0f / Zoom());
  return &m_area;
}

CSchematicControlArea* CInstViewScale::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  if (m_inputs.empty()) return nullptr;
  const float k = Zoom();
  // Requests going up are scaled back up by the zoom, both the area and the factor, as the inverse
  // of the downward division.
  return m_inputs[0]->R2L_GetWndArea(stamp, Scaled(area, k), factor * k);
}

void CInstViewScale::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t) {
  if (!m_inputs.empty()) m_inputs[0]->R2L_InvalidateArea(stamp, Scaled(area, Zoom()));
}

void CInstViewScale::L2R_TriggerId(int32_t stamp, int16_t) {
  // Any trigger invalidates the whole view above, using the caller's stamp.
  if (!m_inputs.empty()) m_inputs[0]->R2L_Invalidate(stamp);
}

void CInstViewScale::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t) {
  if (!m_outputs.empty()) CollectThrough(m_outputs[0], this, stamp, items);
}

// ToOuter and ToInner are inverses: multiply by the zoom and divide by it.
CRectF CInstViewScale::ToOuter(const CRectF& r) { return Scaled(r, Zoom()); }
CRectF CInstViewScale::ToInner(const CRectF& r) { return Scaled(r, 1.0f / Zoom()); }

// ---- section ----

CPointF CInstViewSection::Position(int32_t stamp) {
  // Inputs 1 and 2 give the section's offset; a missing input counts as 0.
  const float x = m_inputs.size() > 1 ? m_inputs[1]->R2L_GetFloat(stamp) : 0.0f;
  const float y = m_inputs.size() > 2 ? m_inputs[2]->R2L_GetFloat(stamp) : 0.0f;
  return CPointF{x, y};
}

CRectF CInstViewSection::Placed(const CRectF& r, int32_t stamp) {
  const CPointF p = Position(stamp);
  CRectF out{r.x + p.x, r.y + p.y, r.w, r.h};
  // Linked inputs 3 and 4 cap the width and height. For example, (5,5,50,50) at offset (10,20)
  // with a width limit of 30 becomes (15,25,30,50).
  if (m_inputs.size() > 3 && m_inputs[3]->IsLinked()) out.w = std::min(out.w, m_inputs[3]->R2L_GetFloat(stamp));
  if (m_inputs.size() > 4 && m_inputs[4]->IsLinked()) out.h = std::min(out.h, m_inputs[4]->R2L_GetFloat(stamp));
  return out;
}

void CInstViewSection::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float ox, float oy, float s, int16_t,
                                const CRectF* clip) {
  // Nothing is drawn without graphics, an output, an input or a view from input 0.
  if (!g || m_outputs.empty() || m_inputs.empty()) return;
  const CRectF* v = m_inputs[0]->R2L_GetViewArea(stamp);
  if (!v) return;
  const CRectF view = *v;
  const CPointF pos = Position(stamp);
  // An unlinked limit falls back to the full view size.
  const float wl = m_inputs.size() > 3 && m_inputs[3]->IsLinked() ? m_inputs[3]->R2L_GetFloat(stamp) : view.w;
  const float hl = m_inputs.size() > 4 && m_inputs[4]->IsLinked() ? m_inputs[4]->R2L_GetFloat(stamp) : view.h;
  Gdiplus::Matrix saved;
  g->GetTransform(&saved);
  Gdiplus::PointF p(pos.x * s, pos.y * s);
  // TransformVectors applies the current matrix without its translation, so the offset is taken
  // into device units before it is appended.
  saved.TransformVectors(&p, 1);
  g->TranslateTransform(p.X, p.Y, Gdiplus::MatrixOrderAppend);
  // The child clip is as large as the limited section, in scaled units. A caller's clip is shifted
  // by the same offset and intersected with it, and an empty overlap gets a size of 0 rather than
  // a negative one.
  CRectF down{-p.X, -p.Y, wl * s, hl * s};
  if (clip) {
    const CRectF c{clip->x - p.X, clip->y - p.Y, clip->w, clip->h};
    const float left = std::max(down.x, c.x), top = std::max(down.y, c.y);
    const float right = std::min(down.x + down.w, c.x + c.w), bottom = std::min(down.y + down.h, c.y + c.h);
    down = CRectF{left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
  }
  m_outputs[0]->L2R_Draw(stamp, g, ox, oy, s, &down);
  // The saved transform is put back so the section's translation does not leak to its siblings.
  g->SetTransform(&saved);
}

void CInstViewSection::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  if (m_outputs.empty()) return;
  // The offset is read with a stamp of the section's own, while the event keeps the caller's stamp
  // downward.
  const CPointF p = Position(NewEventStamp());
  CMousePointScope restore(event);
  event.m_point.x -= p.x;
  event.m_point.y -= p.y;
  m_outputs[0]->L2R_Mouse(stamp, event);
}

CMousePositionInfo* CInstViewSection::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t) {
  if (m_outputs.empty()) return nullptr;
  const int32_t own = NewEventStamp();
  const CPointF p = Position(own);
  const CPointF q{point.x - p.x, point.y - p.y};
  // Written as negations so that NaN coordinates are rejected as well.
  if (!(q.x >= 0) || !(q.y >= 0)) return nullptr;
  // Points beyond a linked width or height limit are outside the section.
  if (m_inputs.size() > 3 && m_inputs[3]->IsLinked() && q.x > m_inputs[3]->R2L_GetFloat(own)) return nullptr;
  if (m_inputs.size() > 4 && m_inputs[4]->IsLinked() && q.y > m_inputs[4]->R2L_GetFloat(own)) return nullptr;
  return m_outputs[0]->L2R_GetMousePositionInfo(stamp, q);
}

CRectF* CInstViewSection::R2L_GetViewArea(int32_t stamp, int16_t) {
  const CRectF* v = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetViewArea(stamp);
  if (!v) return nullptr;
  m_area = *v;
  const int32_t own = NewEventStamp();
  // The view below is the view above capped by the limits; its position is not shifted.
  if (m_inputs.size() > 3 && m_inputs[3]->IsLinked()) m_area.w = std::min(m_area.w, m_inputs[3]->R2L_GetFloat(own));
  if (m_inputs.size() > 4 && m_inputs[4]->IsLinked()) m_area.h = std::min(m_area.h, m_inputs[4]->R2L_GetFloat(own));
  return &m_area;
}

CSchematicControlArea* CInstViewSection::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  if (m_inputs.empty()) return nullptr;
  // Requests from below are moved by the offset and capped by the limits before they go up.
  return m_inputs[0]->R2L_GetWndArea(stamp, Placed(area, NewEventStamp()), factor);
}

void CInstViewSection::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t) {
  if (!m_inputs.empty()) m_inputs[0]->R2L_InvalidateArea(stamp, Placed(area, NewEventStamp()));
}

void CInstViewSection::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t) {
  if (!m_outputs.empty()) CollectThrough(m_outputs[0], this, stamp, items);
}

// Unlike Placed, ToOuter and ToInner shift only and apply no caps.
CRectF CInstViewSection::ToOuter(const CRectF& r) {
  const CPointF p = Position(NewEventStamp());
  return CRectF{r.x + p.x, r.y + p.y, r.w, r.h};
}

CRectF CInstViewSection::ToInner(const CRectF& r) {
  const CPointF p = Position(NewEventStamp());
  return CRectF{r.x - p.x, r.y - p.y, r.w, r.h};
}

// ---- resize ----

void CInstViewResize::L2R_TriggerId(int32_t, int16_t index) {
  // Only a trigger on input 3 resizes, and only when input 0 leads to a module panel.
  if (index != 3 || m_inputs.empty()) return;
  const int32_t stamp = NewEventStamp();
  CInstModuleGui* gui = m_inputs[0]->R2L_GetModuleGui(stamp);
  if (!gui) return;
  // Missing size inputs read 0, which SetPanelRect raises to 1. The panel keeps its current
  // position.
  const float w = m_inputs.size() > 1 ? m_inputs[1]->R2L_GetFloat(stamp) : 0.0f;
  const float h = m_inputs.size() > 2 ? m_inputs[2]->R2L_GetFloat(stamp) : 0.0f;
  gui->SetPanelRect(false, CRectF{gui->GetPanelX(), gui->GetPanelY(), w, h});
  if (CConnectorIn* in = gui->GetInputConnector(0)) in->R2L_Invalidate(stamp);
  CSynth* s = gui->GetSynth();
  CInstCustom* module = gui->GetParent();
  // When the run-time window shows the parent of the panel's module, a dirty entry with no module
  // and an empty rectangle is added.
  if (s && module && s->GetRuntimeWindow() && module->GetParent() == s->GetShownModule())
    s->AddDirtyRect(nullptr, CRectF{}, 0);
}
