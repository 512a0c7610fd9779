#pragma once
// The drawing primitives of a front panel: the shapes (62, 219, 218, 221, 220, 98, 53, 109), the
// text (96), the bitmap drawers (106, 172, 372) and the custom-drawing placeholder (370). Each
// shape, text and bitmap drawer draws on L2R_Draw and then forwards the draw down output 0, drawn
// or not, so that what is linked below it draws on top; every other View operation passes
// through. Sizes arrive in grid units and are drawn at the draw's scale. UI thread.
#include "gui/view_base.h"

// The shape members: which figure, and whether it is outlined with a pen (input 2) or filled
// with a colour (input 2).
enum class ShapeKind { kLine, kRect, kFillRect, kEllipse, kFillEllipse, kRoundRect, kFillRoundRect, kArc };

class CInstShape : public CInstViewBase {
 public:
  CInstShape(ShapeKind kind, int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstViewBase(typeId, engine, parent, x, y), m_kind(kind) {}
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;

 private:
  void DrawShape(int32_t stamp, Gdiplus::Graphics& g, float ox, float oy, float s);
  ShapeKind m_kind;
};

template <ShapeKind K>
class CInstShapeOf : public CInstShape {
 public:
  CInstShapeOf(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstShape(K, typeId, engine, parent, x, y) {}
};

class CInstDrawLine final : public CInstShapeOf<ShapeKind::kLine> { using CInstShapeOf::CInstShapeOf; };
class CInstViewDrawRect final : public CInstShapeOf<ShapeKind::kRect> { using CInstShapeOf::CInstShapeOf; };
class CInstViewFillRect final : public CInstShapeOf<ShapeKind::kFillRect> { using CInstShapeOf::CInstShapeOf; };
class CInstDrawEllipse final : public CInstShapeOf<ShapeKind::kEllipse> { using CInstShapeOf::CInstShapeOf; };
class CInstDrawFEllipse final : public CInstShapeOf<ShapeKind::kFillEllipse> { using CInstShapeOf::CInstShapeOf; };
class CInstDrawRRect final : public CInstShapeOf<ShapeKind::kRoundRect> { using CInstShapeOf::CInstShapeOf; };
class CInstDrawFRRect final : public CInstShapeOf<ShapeKind::kFillRoundRect> { using CInstShapeOf::CInstShapeOf; };
class CInstDrawArc final : public CInstShapeOf<ShapeKind::kArc> { using CInstShapeOf::CInstShapeOf; };

// The text in the area, in its colour, font and format; without a font "Arial Black" one grid
// unit high, without a format centred both ways. The text is Windows-1252 and ends at a NUL.
class CInstDrawText final : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
};

// The whole bitmap in the area, or at the view's origin in its own size at scale 8; below
// opacity 255 through an alpha factor.
class CInstDrawBitmap final : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
};

// A source rectangle of the bitmap (bitmap pixels) into a destination area, through a colour
// matrix when one is linked.
class CInstDrawBitmapArea final : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
};

// The whole bitmap as CInstDrawBitmap places it, through a colour matrix when one is linked.
class CInstDrawBitmapRC final : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
};

// The custom-drawing placeholder: does nothing at run time and forwards nothing.
class CInstDrawCustom final : public CInst {
 public:
  using CInst::CInst;
};
