#pragma once
// Drawing helpers over GDI+ that drawing components, front panels, the editors and the script
// drawing classes share: smoothing and clip scopes, an off-screen picture, a double-buffered
// drawing context for window painting, rounded-rectangle and arrow paths, image drawing with
// opacity and greying, text drawing and measuring, rectangle alignment, and the start of GDI+.
//
// None of them reports an error: a GDI+ call that fails leaves its status in the wrapper object
// and the helper goes on. Rectangles with a coordinate that is not finite draw nothing. A scope
// is used on the thread that uses its Graphics. Text is 8-bit ANSI (Windows-1252).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdiplus.h"

// ---- scopes ----

// High-quality smoothing (2) and text hint ClearType grid-fit (5) or anti-alias (4) while alive;
// the saved modes come back at the end.
class CSmoothingScope {
 public:
  CSmoothingScope(Gdiplus::Graphics& g, bool clearType);
  ~CSmoothingScope();
  CSmoothingScope(const CSmoothingScope&) = delete;
  CSmoothingScope& operator=(const CSmoothingScope&) = delete;

 protected:
  CSmoothingScope(Gdiplus::Graphics& g, Gdiplus::SmoothingMode mode, Gdiplus::TextRenderingHint hint);

 private:
  Gdiplus::Graphics& m_g;
  Gdiplus::SmoothingMode m_savedMode;
  Gdiplus::TextRenderingHint m_savedHint;
};

// No smoothing (3) and text hint ClearType grid-fit (5) or the system default (0) while alive.
class CNoSmoothingScope : public CSmoothingScope {
 public:
  CNoSmoothingScope(Gdiplus::Graphics& g, bool clearType);
};

// The clip replaced by the rectangle while alive; the saved clip comes back at the end.
class CClipScope {
 public:
  CClipScope(Gdiplus::Graphics& g, const Gdiplus::RectF& rect);
  ~CClipScope();
  CClipScope(const CClipScope&) = delete;
  CClipScope& operator=(const CClipScope&) = delete;

 private:
  Gdiplus::Graphics& m_g;
  std::unique_ptr<Gdiplus::Region> m_saved;
};

// ---- off-screen picture ----

// A 32bppPARGB picture of fixed size with a Graphics on it and a cached copy for fast drawing.
// A new buffer has no bitmap, no cache, no graphics and size 0 x 0.
class COffscreenBuffer {
 public:
  COffscreenBuffer() = default;
  ~COffscreenBuffer() { Release(); }
  COffscreenBuffer(const COffscreenBuffer&) = delete;
  COffscreenBuffer& operator=(const COffscreenBuffer&) = delete;

  // A bitmap of that size (stored as the size) and a Graphics on it; the graphics' status.
  Gdiplus::Status Create(int32_t width, int32_t height);
  // Create at the stored size when both stored dimensions are not 0.
  void Recreate();
  // The cached copy of the bitmap for drawing on the target.
  void MakeCached(Gdiplus::Graphics* target);
  // The whole bitmap at 0, 0: true. Without a bitmap: made at the stored size, false (paint it
  // first).
  bool Draw(Gdiplus::Graphics* target);
  // The part left, top, right, bottom of the bitmap (DrawSection).
  bool Draw(Gdiplus::Graphics* target, int left, int top, int right, int bottom);
  // The part of the bitmap inside the rectangle (null: all of it), drawn at its own position:
  // true. Without a bitmap: made, false.
  bool DrawSection(Gdiplus::Graphics* target, const Gdiplus::RectF* rect);
  // The cached copy (made on first use) at 0, 0: true, also when a stored dimension is 0. When the
  // target refuses it (the display changed), the buffer is released and made again at the stored
  // size: false, so that the caller repaints.
  bool DrawCached(Gdiplus::Graphics* target);

  // Frees the graphics, the bitmap and the cached copy; the size stays.
  void Release();
  // As Release for every reader, but the bitmap and the cached copy are kept aside: the next
  // Create of the same size draws into them again (cleared) instead of allocating anew.
  void Discard();
  // Stores the size; a change releases the buffers, so that the next drawing makes them anew.
  void SetSize(int32_t width, int32_t height);

  Gdiplus::Graphics* GetGraphics() const { return m_graphics.get(); }
  Gdiplus::Bitmap* GetBitmap() const { return m_bitmap.get(); }
  bool HasCache() const { return m_cached != nullptr; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }

 private:
  std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
  std::unique_ptr<Gdiplus::CachedBitmap> m_cached;
  std::unique_ptr<Gdiplus::Graphics> m_graphics;
  // Storage kept by Discard for the next Create and MakeCached.
  std::unique_ptr<Gdiplus::Bitmap> m_spareBitmap;
  std::unique_ptr<Gdiplus::CachedBitmap> m_spareCached;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// The back buffer of windows and panels is the same picture.
using CBackBuffer = COffscreenBuffer;

namespace Gdiplus {

// A double-buffered drawing context for painting: drawing goes into a memory picture the size of
// the covered rectangle, in the target's coordinates, which is filled with the background colour
// (white) first and copied to the target when the context ends. The rectangle is the given one
// (whole pixels), else the target's clip bounds. A target without a bounded clip, or a rectangle
// that cannot be held in memory, is drawn on directly.
class CFlickerFreeDC {
 public:
  explicit CFlickerFreeDC(Graphics* target, const Rect* rect = nullptr);
  ~CFlickerFreeDC();
  CFlickerFreeDC(const CFlickerFreeDC&) = delete;
  CFlickerFreeDC& operator=(const CFlickerFreeDC&) = delete;

  // Where to draw: the memory picture's graphics, or the target itself.
  Graphics* GetGraphics() const { return m_memory ? m_memoryGraphics.get() : m_target; }
  bool DrawsIntoMemory() const { return m_memory; }
  const Rect& GetRect() const { return m_rect; }

 private:
  Graphics* m_target;
  std::unique_ptr<Bitmap> m_bitmap;
  std::unique_ptr<Graphics> m_memoryGraphics;
  Rect m_rect;
  bool m_memory = false;
};

}  // namespace Gdiplus

// ---- paths and shapes ----

// One closed figure: the corner arcs (diameter d) with the straight edges between them where the
// sides are longer than 2d; with squareBottomLeft the bottom-left corner is square.
void AddRoundRectToPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rect, float d, bool squareBottomLeft);
void DrawRoundRect(Gdiplus::Graphics* g, const Gdiplus::Pen* pen, const Gdiplus::RectF& rect, float d);
void DrawRoundRectSquareCorner(Gdiplus::Graphics* g, const Gdiplus::Pen* pen, const Gdiplus::RectF& rect, float d);
void FillRoundRect(Gdiplus::Graphics* g, const Gdiplus::Brush* brush, const Gdiplus::RectF& rect, float d);
void FillRoundRectSquareCorner(Gdiplus::Graphics* g, const Gdiplus::Brush* brush, const Gdiplus::RectF& rect, float d);
// A closed 7-point arrow in the rectangle: direction 1 left, 2 up, 3 down, 4 right (any other
// value points down); headFraction is the head's share of the length, shaftFraction the shaft's
// thickness as a share of the head's width.
void AddArrowToPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rect, int direction, float headFraction,
                    float shaftFraction);
void FillArrow(Gdiplus::Graphics* g, const Gdiplus::Brush* brush, const Gdiplus::RectF& rect, int direction,
               float headFraction, float shaftFraction);
// A rectangle of the size inside the container, each axis on its own: alignment 0 at the start, 2
// at the end, any other value centred.
Gdiplus::RectF AlignRectInRect(const Gdiplus::SizeF& size, const Gdiplus::RectF& container, int horizontal,
                               int vertical);
// The smallest rectangle that holds both.
Gdiplus::RectF UnionRectPoint(const Gdiplus::RectF& rect, const Gdiplus::PointF& point);

// ---- images ----

// The image at (x, y) in its own pixel size: nothing without an image or at opacity 0 or less
// (or not a number); a plain draw at opacity 1 or more with grey 0 or less; otherwise through a
// colour matrix that mixes each colour channel with the other two by the grey amount d (0..1;
// at 1 every channel is the mean of the three) and scales alpha by the opacity (at most 1).
void DrawImageFaded(Gdiplus::Graphics* g, Gdiplus::Image* image, float x, float y, float opacity, float grey);

// ---- text ----

// The whole text in the layout rectangle (x, y, 0, 0) with the alignments (0 near, 1 centre,
// 2 far) and a solid brush of the colour.
void DrawTextAtPoint(Gdiplus::Graphics* g, const Gdiplus::PointF& point, const std::string& text, const Gdiplus::Font* font,
                     Gdiplus::ARGB colour, int horizontal, int vertical);
// The same with a font made from the family name, the size in pixels and the style bits.
void DrawTextAtPointWithFontName(Gdiplus::Graphics* g, const Gdiplus::PointF& point, const std::string& text,
                                 const std::string& family, float size, int style, Gdiplus::ARGB colour, int horizontal,
                                 int vertical);
// The text in the rectangle; without wrapping it stays on one line.
void DrawTextInRect(Gdiplus::Graphics* g, const Gdiplus::RectF& rect, const std::string& text, const Gdiplus::Font* font,
                    Gdiplus::ARGB colour, int horizontal, int vertical, bool wrap);
void DrawTextInRectWithFontName(Gdiplus::Graphics* g, const Gdiplus::RectF& rect, const std::string& text,
                                const std::string& family, float size, int style, Gdiplus::ARGB colour, int horizontal,
                                int vertical, bool wrap);
// The bounding box of the whole text laid out in (0, 0, layoutWidth, 1000) with the default
// string format; all zero when measuring fails.
Gdiplus::RectF MeasureText(Gdiplus::Graphics* g, const std::string& text, const Gdiplus::Font* font, float layoutWidth);
Gdiplus::RectF MeasureTextWithFamily(Gdiplus::Graphics* g, const std::string& text, const Gdiplus::FontFamily* family,
                                     float size, int style, float layoutWidth);
Gdiplus::RectF MeasureTextWithFontName(Gdiplus::Graphics* g, const std::string& text, const std::string& family,
                                       float size, int style, float layoutWidth);

// ---- start-up ----

// Starts GDI+ (version 1) once per process; the token is kept and GDI+ is never shut down. The
// start-up's startDrawing hook (InstallDrawingStartHook).
void StartGdiplus();
// The token of the start (0 before it).
std::uintptr_t GetGdiplusToken();
// Puts StartGdiplus into the start-up hooks, keeping the others.
void InstallDrawingStartHook();
// The one install call of this library for a deliverable's entry code, before the start-up runs:
// the drawing start hook and the UI-font text measurer (InstallUiTextMeasurer).
void InstallViewDrawing();
