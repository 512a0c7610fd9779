// Internals shared by the drawing layer's sources (never included by users of the layer).
#pragma once

#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace Gdiplus {

struct Region::Data {
  struct Elem {
    CombineMode op = CombineModeReplace;
    int kind = 1;  // 0 empty, 1 infinite, 2 polygons, 3 a whole region
    std::vector<std::vector<PointF>> polys;
    FillMode fill = FillModeAlternate;
    bool isRect = false;
    RectF rect;
    std::shared_ptr<const Data> sub;
  };
  std::vector<Elem> elems{Elem{}};
};

// Bitmap storage: 32 bits a pixel, B G R A in memory (cairo's layout). 32bppARGB keeps straight
// alpha in `px` and a premultiplied surface beside it; the other formats draw on `px` directly.
struct Image::Data {
  int w = 0, h = 0;
  PixelFormat format = PixelFormat32bppARGB;
  std::vector<std::uint32_t> px;
  cairo_surface_t* surface = nullptr;
  enum { Same, PixelsNewer, SurfaceNewer } sync = Same;
  bool valid = false;
  // Graphics drawing on this image (the pixels must not move meanwhile); shared so that a graphics
  // that outlives its image can still let go.
  std::shared_ptr<int> graphicsCount = std::make_shared<int>(0);
  std::vector<std::pair<PropertyItem, std::vector<BYTE>>> props;
  ~Data();
  bool Straight() const { return format == PixelFormat32bppARGB; }
  // The pixels, current (converting back from the surface when drawing changed it).
  std::uint32_t* Pixels();
  void PixelsChanged() { if (Straight()) sync = PixelsNewer; else if (surface) cairo_surface_mark_dirty(surface); }
  // A premultiplied surface of the pixels, current; null for an invalid image.
  cairo_surface_t* Surface();
  void SurfaceChanged() { if (Straight()) sync = SurfaceNewer; }
  bool Allocate(int width, int height, PixelFormat fmt);
  // Takes decoded pixels (width x height, in the stored form of fmt) without copying them.
  bool Adopt(int width, int height, PixelFormat fmt, std::vector<std::uint32_t>&& pixels);
};

// Result of laying out a text (text.cpp): the bounding box in world coordinates.
struct TextBoxOut {
  RectF box;
  int lines = 0;
  int codepoints = 0;
};

struct DrawAccess {
  static const double* M(const Matrix& m) { return m.m_; }
  static double* M(Matrix& m) { return m.m_; }
  static const std::vector<PointF>& Points(const GraphicsPath& p) { return p.points_; }
  static const std::vector<BYTE>& Types(const GraphicsPath& p) { return p.types_; }
  static const Region::Data& D(const Region& r) { return *r.d_; }
  static std::shared_ptr<Region::Data>& DPtr(Region& r) { return r.d_; }
  static Image::Data* D(const Image& i) { return i.d_.get(); }
  static const Color& SolidColor(const SolidBrush& b) { return b.color_; }
  static const HatchBrush& H(const Brush& b) { return static_cast<const HatchBrush&>(b); }
  static const Pen& P(const Pen& p) { return p; }
  static Bitmap* CachedCopy(const CachedBitmap& c) { return c.copy_.get(); }
  static std::unique_ptr<Bitmap>& CachedCopyPtr(CachedBitmap& c) { return c.copy_; }
  static const ColorMatrix* CM(const ImageAttributes* a) { return a && a->hasMatrix_ ? &a->matrix_ : nullptr; }
  static Graphics::Impl* G(const Graphics& g) { return g.p_.get(); }
  // Implemented where the classes live (they read private fields).
  static cairo_pattern_t* Pattern(const Brush& brush, const Matrix& world);
  static void PenSource(cairo_t* cr, const Pen& pen, const Matrix& ctm);  // brushes stay in world space
  static void Stroke(cairo_t* cr, const Pen& pen, double minDeviceWidth);  // strokes the current path
  static std::string DescribeBrush(const Brush* b);
  static std::string DescribePen(const Pen* p);
  static int WeightHint(const FontFamily& f);
  static Status Layout(cairo_t* crOrNull, const char16_t* s, int length, const Font& font, const RectF& rect,
                       const StringFormat* format, TextBoxOut* out, bool antialias = true);
};

namespace detail {

constexpr double kPi = 3.14159265358979323846;

inline cairo_matrix_t ToCairo(const Matrix& m) {
  const double* e = DrawAccess::M(m);
  cairo_matrix_t c;
  cairo_matrix_init(&c, e[0], e[1], e[2], e[3], e[4], e[5]);
  return c;
}
inline Matrix FromCairo(const cairo_matrix_t& c) {
  return Matrix(REAL(c.xx), REAL(c.yx), REAL(c.xy), REAL(c.yy), REAL(c.x0), REAL(c.y0));
}
void ApplyMatrix(const Matrix& m, double& x, double& y);
void AppendPath(cairo_t* cr, const GraphicsPath& path);
void AppendPolys(cairo_t* cr, const std::vector<std::vector<PointF>>& polys);

// The brush as a cairo source; `world` is the graphics' world-to-device matrix (the cairo matrix
// in force when the pattern is used is the identity). Returns null for a brush that paints nothing.
std::string Hex(ARGB c);
std::string Num(double v);

// Pixel helpers (image.cpp).
inline std::uint32_t Premultiply(std::uint32_t c) {
  std::uint32_t a = c >> 24;
  if (a == 255) return c;
  if (a == 0) return 0;
  auto mul = [a](std::uint32_t v) { std::uint32_t t = v * a + 128; return (t + (t >> 8)) >> 8; };
  return (a << 24) | (mul((c >> 16) & 255) << 16) | (mul((c >> 8) & 255) << 8) | mul(c & 255);
}
inline std::uint32_t Unpremultiply(std::uint32_t c) {
  std::uint32_t a = c >> 24;
  if (a == 255) return c;
  if (a == 0) return 0;
  auto div = [a](std::uint32_t v) { std::uint32_t r = (v * 255 + a / 2) / a; return r > 255 ? 255u : r; };
  return (a << 24) | (div((c >> 16) & 255) << 16) | (div((c >> 8) & 255) << 8) | div(c & 255);
}
// A new premultiplied surface of the image's pixels after a colour matrix.
cairo_surface_t* ApplyColorMatrix(Image::Data* d, const ColorMatrix& m);

// Codecs (codecs.cpp).
std::uint32_t ToStraightArgb(std::uint32_t stored, PixelFormat format);
Status Decode(const BYTE* data, std::size_t size, Image::Data* out);
Status Encode(Image::Data* img, const CLSID& clsid, const EncoderParameters* params, std::vector<BYTE>& out);
std::string PathFromWide(const char16_t* s);

}  // namespace detail
}  // namespace Gdiplus
