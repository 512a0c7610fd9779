// The shape, text and bitmap drawing primitives.
#include "gui/shapes.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "draw_pulls.h"
#include "gui/draw_helpers.h"
#include "platform/ansi.h"

using namespace Gdiplus;

namespace {

// A copy of the pulled pen whose width is in grid units at the scale.
std::unique_ptr<Pen> ScaledPen(const Pen& pen, float s) {
  // The pulled pen is copied, not changed; the copy's width is the pulled width times the scale,
  // e.g. 2 at scale 8 gives 16 before draw::HoldPixels.
  auto copy = std::make_unique<Pen>(pen);
  copy->SetWidth(draw::HoldPixels(pen.GetWidth() * s));
  return copy;
}

// The pulled 25 floats as a colour matrix; false when an entry is not finite.
bool ToColorMatrix(const float* m, ColorMatrix& out) {
  // Entries are row-major: entry k goes to row k / 5, column k % 5, so entry 18 lands at [3][3],
  // the alpha factor. On a non-finite entry the earlier entries are already written, and the
  // callers drop out when this returns false.
  for (int k = 0; k < 25; ++k) {
    if (!std::isfinite(m[k])) return false;
    out.m[k / 5][k % 5] = m[k];
  }
  return true;
}

// The destination of a whole-bitmap drawer: the area's pixel rectangle when input 1 is linked,
// else the bitmap at the view's origin in its own size at the normal scale 8.
bool BitmapDestination(CInst& c, int32_t stamp, Bitmap& bitmap, float ox, float oy, float s, RectF& dest) {
  // Whether input 1 is linked picks the branch, not whether its pull succeeds: a linked input with
  // a null or failing area gives false and nothing is drawn.
  if (draw::IsLinked(c, 1)) {
    const CRectF* area = draw::PullArea(c, 1, stamp);
    return area && draw::PixelRect(*area, ox, oy, s, dest);
  }
  // E.g. a 100 by 50 bitmap covers 100 by 50 pixels at scale 8 and 200 by 100 at scale 16, with
  // its corner at (-ox, -oy).
  dest = RectF(0.0f - ox, 0.0f - oy, static_cast<float>(bitmap.GetWidth()) * s / 8, static_cast<float>(bitmap.GetHeight()) * s / 8);
  // A non-finite origin or scale fails here, so the caller skips the draw.
  return std::isfinite(dest.X) && std::isfinite(dest.Y) && std::isfinite(dest.Width) && std::isfinite(dest.Height);
}

void DrawWhole(Graphics& g, Bitmap& bitmap, const RectF& dest, const ColorMatrix* matrix) {
  // The plain overload draws the whole bitmap; with a matrix, the source rectangle is the full
  // bitmap in pixels and the attributes carry the matrix.
  if (!matrix) {
    g.DrawImage(&bitmap, dest);
    return;
  }
  ImageAttributes attributes;
  attributes.SetColorMatrix(matrix);
  g.DrawImage(&bitmap, dest, 0, 0, static_cast<REAL>(bitmap.GetWidth()), static_cast<REAL>(bitmap.GetHeight()), UnitPixel,
              &attributes);
}

}  // namespace

// ---- shapes ----

void CInstShape::L2R_Draw(int32_t stamp, Graphics* g, float x, float y, float scale, int16_t index, const CRectF* clip) {
  // The shape is drawn first; the base draw then runs with the same arguments, also when g is
  // null.
  if (g) DrawShape(stamp, *g, x, y, scale);
  CInstViewBase::L2R_Draw(stamp, g, x, y, scale, index, clip);
}

void CInstShape::DrawShape(int32_t stamp, Graphics& g, float ox, float oy, float s) {
  // Every kind needs a linked area on input 1; without one, or when its pixel rectangle fails,
  // nothing is drawn.
  if (!draw::IsLinked(*this, 1)) return;
  const CRectF* area = draw::PullArea(*this, 1, stamp);
  RectF r;
  if (!area || !draw::PixelRect(*area, ox, oy, s, r)) return;
  const bool filled = m_kind == ShapeKind::kFillRect || m_kind == ShapeKind::kFillEllipse || m_kind == ShapeKind::kFillRoundRect;
  // The corner defaults to one grid unit (s pixels), and only the rounded kinds use it; a linked
  // input 3 gives it in grid units instead.
  float corner = s;
  if (m_kind == ShapeKind::kRoundRect || m_kind == ShapeKind::kFillRoundRect) {
    if (draw::IsLinked(*this, 3)) corner = draw::PullFloat(*this, 3, stamp) * s;
    corner = draw::HoldPixels(corner);
  }
  // Filled kinds read input 2 as a colour and outlined kinds read the same input as a pen; a
  // missing colour or pen draws nothing.
  if (filled) {
    const uint32_t* colour = draw::PullColour(*this, 2, stamp);
    if (!colour) return;
    SolidBrush brush{Color(*colour)};
    if (m_kind == ShapeKind::kFillRect) g.FillRectangle(&brush, r);
    else if (m_kind == ShapeKind::kFillEllipse) g.FillEllipse(&brush, r);
    else FillRoundRect(&g, &brush, r, corner);
    return;
  }
  // Only the arc pulls its pen, and its angles below, with fresh stamps; the other kinds pull the
  // pen with the draw's stamp.
  const int32_t penStamp = m_kind == ShapeKind::kArc ? NewEventStamp() : stamp;
  const Pen* pulled = draw::PullPen(*this, 2, penStamp, 1.0f);
  if (!pulled) return;
  std::unique_ptr<Pen> pen = ScaledPen(*pulled, s);
  switch (m_kind) {
    // The line runs from the rectangle's top-left corner to its opposite corner.
    case ShapeKind::kLine: g.DrawLine(pen.get(), r.X, r.Y, r.X + r.Width, r.Y + r.Height); break;
    case ShapeKind::kRect: g.DrawRectangle(pen.get(), r); break;
    case ShapeKind::kEllipse: g.DrawEllipse(pen.get(), r); break;
    case ShapeKind::kRoundRect: DrawRoundRect(&g, pen.get(), r, corner); break;
    case ShapeKind::kArc: {
      const float start = draw::PullFloat(*this, 3, NewEventStamp());
      const float sweep = draw::PullFloat(*this, 4, NewEventStamp());
      // GDI+ takes the angles in degrees; a non-finite start or sweep skips the arc.
      if (std::isfinite(start) && std::isfinite(sweep)) g.DrawArc(pen.get(), r, start, sweep);
      break;
    }
    // Filled kinds have already returned; any other kind draws nothing.
    default: break;
  }
}

// ---- text ----

void CInstDrawText::L2R_Draw(int32_t stamp, Graphics* g, float ox, float oy, float s, int16_t index, const CRectF* clip) {
  // Each pull happens only when the step before it succeeded: no graphics means no area pull, and
  // no area means no colour pull.
  const CRectF* area = g ? draw::PullArea(*this, 1, stamp) : nullptr;
  const uint32_t* colour = area ? draw::PullColour(*this, 2, stamp) : nullptr;
  RectF r;
  if (area && colour && draw::PixelRect(*area, ox, oy, s, r)) {
    const uint32_t argb = *colour;
    // draw::DrawingText turns input 3's text into the UTF-16 form that DrawString takes.
    const std::u16string wide = draw::DrawingText(draw::PullString(*this, 3, stamp));
    std::unique_ptr<Font> font;
    // The pulled font is rebuilt with its size times the scale, keeping its family, style and
    // unit; without one, the fallback font is s pixels high, one grid unit.
    if (const Font* pulled = draw::PullFont(*this, 4, NewEventStamp(), 1.0f)) {
      FontFamily family;
      pulled->GetFamily(&family);
      font = std::make_unique<Font>(&family, draw::HoldPixels(pulled->GetSize() * s), pulled->GetStyle(), pulled->GetUnit());
    } else {
      font = std::make_unique<Font>(u"Arial Black", draw::HoldPixels(s), FontStyleRegular, UnitPixel);
    }
    // Text is centred in both directions when input 5 gives no format.
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    const StringFormat* format = draw::PullFormat(*this, 5, NewEventStamp());
    SolidBrush brush{Color(argb)};
    // Empty text or a font size not above zero draws nothing; the base draw below still runs.
    if (!wide.empty() && font->GetSize() > 0)
      g->DrawString(wide.c_str(), static_cast<INT>(wide.size()), font.get(), r, format ? format : &centred, &brush);
  }
  CInstViewBase::L2R_Draw(stamp, g, ox, oy, s, index, clip);
}

// ---- bitmaps ----

void CInstDrawBitmap::L2R_Draw(int32_t stamp, Graphics* g, float ox, float oy, float s, int16_t index, const CRectF* clip) {
  // The bitmap comes from input 2 with a fresh stamp, and only when there is a graphics object.
  Bitmap* bitmap = g ? draw::PullBitmap(*this, 2, NewEventStamp()) : nullptr;
  RectF dest;
  if (bitmap && BitmapDestination(*this, stamp, *bitmap, ox, oy, s, dest)) {
    const bool linked = draw::IsLinked(*this, 3);
    // An unlinked input 3 means fully opaque; only exactly 255 draws without attributes.
    const int32_t opacity = linked ? draw::PullInt(*this, 3, stamp) : 255;
    if (opacity == 255) {
      DrawWhole(*g, *bitmap, dest, nullptr);
    } else {
      // The identity matrix with the alpha factor scaled: opacity 128 gives 128 / 255, about 0.5.
      // The pulled value is used as it is, so 510 would give 2.
      ColorMatrix m{};
      for (int k = 0; k < 5; ++k) m.m[k][k] = 1;
      m.m[3][3] = static_cast<float>(opacity) / 255.0f;
      DrawWhole(*g, *bitmap, dest, &m);
    }
  }
  CInstViewBase::L2R_Draw(stamp, g, ox, oy, s, index, clip);
}

void CInstDrawBitmapArea::L2R_Draw(int32_t stamp, Graphics* g, float ox, float oy, float s, int16_t index,
                                   const CRectF* clip) {
  // Source (input 2), target (input 3) and bitmap (input 1) are pulled in that order, each only if
  // the one before was found.
  const CRectF* source = g ? draw::PullArea(*this, 2, stamp) : nullptr;
  const CRectF* target = source ? draw::PullArea(*this, 3, stamp) : nullptr;
  Bitmap* bitmap = target ? draw::PullBitmap(*this, 1, NewEventStamp()) : nullptr;
  RectF dest;
  // Only the target is turned into pixels; the source rectangle is passed as bitmap pixels and
  // must be finite.
  if (bitmap && draw::PixelRect(*target, ox, oy, s, dest) && std::isfinite(source->x) && std::isfinite(source->y) &&
      std::isfinite(source->w) && std::isfinite(source->h)) {
    const float* pulled = draw::PullMatrix(*this, 4, NewEventStamp());
    ColorMatrix m;
    const bool withMatrix = pulled && ToColorMatrix(pulled, m);
    // With no pulled matrix the bitmap is drawn plainly; a pulled matrix with a non-finite entry
    // draws nothing.
    if (!pulled || withMatrix) {
      ImageAttributes attributes;
      if (withMatrix) attributes.SetColorMatrix(&m);
      g->DrawImage(bitmap, dest, source->x, source->y, source->w, source->h, UnitPixel, withMatrix ? &attributes : nullptr);
    }
  }
  CInstViewBase::L2R_Draw(stamp, g, ox, oy, s, index, clip);
}

void CInstDrawBitmapRC::L2R_Draw(int32_t stamp, Graphics* g, float ox, float oy, float s, int16_t index, const CRectF* clip) {
  // Input 2 gives the bitmap and input 3 the matrix; a pulled matrix with a non-finite entry draws
  // nothing.
  Bitmap* bitmap = g ? draw::PullBitmap(*this, 2, NewEventStamp()) : nullptr;
  RectF dest;
  if (bitmap && BitmapDestination(*this, stamp, *bitmap, ox, oy, s, dest)) {
    const float* pulled = draw::PullMatrix(*this, 3, NewEventStamp());
    ColorMatrix m;
    if (!pulled) DrawWhole(*g, *bitmap, dest, nullptr);
    else if (ToColorMatrix(pulled, m)) DrawWhole(*g, *bitmap, dest, &m);
  }
  CInstViewBase::L2R_Draw(stamp, g, ox, oy, s, index, clip);
}
