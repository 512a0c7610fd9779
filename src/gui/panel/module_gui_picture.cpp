// The front panel drawn inside its module's box: the cached picture of the panel and the live
// drawing used while one component is drawn over an existing picture.
#include <cmath>
#include <memory>

#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/draw_helpers.h"
#include "gui/module_gui.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/gdiplus.h"

namespace {

float UsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f; }

// A picture side: the truncated pixel extent plus one, held to 1 .. the largest side.
int32_t PictureSide(float extent, float scale) {
  const double pixels = std::floor(static_cast<double>(extent) * scale) + 1.0;
  if (!(pixels >= 1.0)) return 1;
  if (pixels > CInstModuleGui::kMaxPictureSide) return CInstModuleGui::kMaxPictureSide;
  return static_cast<int32_t>(pixels);
}

}  // namespace

void CInstModuleGui::ReleasePicture() { m_picture.reset(); }

void CInstModuleGui::RenderToCache(float scale, const CRectF* clip) {
  CSynth* engine = GetSynth();
  if (engine && !engine->IsPictureRefreshOn() && m_picture) return;  // the last picture is shown again
  // The old picture is dropped; its storage is drawn into again (cleared) when the size is the same.
  std::unique_ptr<Gdiplus::Bitmap> picture = std::move(m_picture);
  const float s = UsableScale(scale);
  const int32_t width = PictureSide(m_inner.w, s), height = PictureSide(m_inner.h, s);
  const bool reuse = picture && picture->GetWidth() == Gdiplus::UINT(width) && picture->GetHeight() == Gdiplus::UINT(height);
  if (!reuse) {
    picture.reset();
    picture = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    if (picture->GetLastStatus() != Gdiplus::Ok) return;
  }
  {
    Gdiplus::Graphics g(picture.get());
    if (reuse) g.Clear(Gdiplus::Color(0, 0, 0, 0));
    CSmoothingScope smoothing(g, false);
    g.SetClip(Gdiplus::RectF(0.0f, 0.0f, m_inner.w * s, m_inner.h * s));
    if (!m_outputs.empty()) m_outputs[0]->L2R_Draw(engine ? NewEventStamp() : 1, &g, 0.0f, 0.0f, s, clip);
  }
  m_picture = std::move(picture);
}

void CInstModuleGui::DrawInModuleBox(float x, float y, Gdiplus::Graphics* g, float scale, const CRectF* clip,
                                     bool usePicture) {
  if (!g) return;
  const float s = UsableScale(scale);
  if (usePicture) {
    RenderToCache(s, clip);
    if (m_picture) g->DrawImage(m_picture.get(), x * s, y * s);
    // The plug-in keeps only the pictures of the panels on screen.
    CSynth* engine = GetSynth();
    if (IsVstRunMode() && engine && m_parent && m_parent->GetParent() != engine->GetShownModule()) ReleasePicture();
    return;
  }
  if (m_outputs.empty()) return;
  Gdiplus::Region saved;
  g->GetClip(&saved);
  g->SetClip(Gdiplus::RectF(x * s, y * s, m_inner.w * s, m_inner.h * s));
  g->TranslateTransform(x * s, y * s);
  m_outputs[0]->L2R_Draw(GetSynth() ? NewEventStamp() : 1, g, 0.0f, 0.0f, s, clip);
  g->TranslateTransform(-x * s, -y * s);
  g->SetClip(&saved);
}
