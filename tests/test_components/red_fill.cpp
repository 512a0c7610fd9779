// The red area of the test components.
#include "red_fill.h"

#include <cmath>

#include "model/factory.h"
#include "platform/archive.h"
#include "platform/gdiplus.h"

// Draws only with a graphics context and a positive area, scaling grid units and subtracting the
// view offset.
void CInstRedFill::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                            const CRectF* clip) {
  if (g && m_area.w > 0 && m_area.h > 0) {
    Gdiplus::SolidBrush red{Gdiplus::Color(kTestRed)};
    g->FillRectangle(&red, m_area.x * scale - x, m_area.y * scale - y, m_area.w * scale, m_area.h * scale);
  }
  // The base draw runs whether or not the fill was drawn.
  CInstViewBase::L2R_Draw(stamp, g, x, y, scale, index, clip);
}

void CInstRedFill::LoadData(CArchive& ar, int32_t) {
  CRectF a;
  // Reads the four floats in the order SaveData writes them.
  ar >> a.x >> a.y >> a.w >> a.h;
  // A damaged record draws nothing rather than a picture of any size.
  const bool sane = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.w) && std::isfinite(a.h) &&
                    std::fabs(a.x) < 1e5f && std::fabs(a.y) < 1e5f && a.w >= 0 && a.h >= 0 && a.w < 1e5f && a.h < 1e5f;
  // Any bad field zeroes the whole area, which the draw check then skips.
  m_area = sane ? a : CRectF{0, 0, 0, 0};
}

void CInstRedFill::SaveData(CArchive& ar) { ar << m_area.x << m_area.y << m_area.w << m_area.h; }

void RegisterTestComponentCreators(ComponentFactory& factory) {
  // Registered under the placeholder's class name, so a schematic naming that class gets this
  // component.
  factory.Register("CInstDrawCustom", &CreateComponent<CInstRedFill>);
}
