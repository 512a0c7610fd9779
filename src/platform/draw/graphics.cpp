// Graphics: state (smoothing, hints, clip, world transform), the drawing calls on cairo, and the
// recording of every call.
#include "internal.h"

#include <algorithm>
#include <memory>
#include <initializer_list>

namespace Gdiplus {
using detail::Hex;
using detail::Num;

namespace {
// Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal plus a string here.
std::string Join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}
std::string Pt(double x, double y) { return Join({"(", Num(x), ",", Num(y), ")"}); }
std::string Rc(const RectF& r) { return Join({"(", Num(r.X), ",", Num(r.Y), ",", Num(r.Width), ",", Num(r.Height), ")"}); }
std::string Pts(const PointF* p, INT n) {
  std::string s = "[";
  for (INT i = 0; p && i < n; ++i) {
    if (i) s += " ";
    s += Pt(p[i].X, p[i].Y);
  }
  s += "]";
  return s;
}
std::string MatrixText(const Matrix& m) {
  const double* e = DrawAccess::M(m);
  return Join({"[", Num(e[0]), " ", Num(e[1]), " ", Num(e[2]), " ", Num(e[3]), " ", Num(e[4]), " ", Num(e[5]), "]"});
}
const char* kModes[] = {"replace", "intersect", "union", "xor", "exclude", "complement"};

struct SavedState {
  GraphicsState id;
  Matrix world;
  Region clip;
  SmoothingMode smoothing;
  TextRenderingHint textHint;
  InterpolationMode interpolation;
  PixelOffsetMode pixelOffset;
  CompositingMode compositing;
};

void DrawElem(cairo_t* cr, const Region::Data::Elem& e);
void RenderRegion(cairo_t* cr, const Region::Data& d) {
  cairo_surface_t* target = cairo_get_target(cr);
  int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  for (size_t i = 0; i < d.elems.size(); ++i) {
    const auto& e = d.elems[i];
    if (i == 0) {
      DrawElem(cr, e);
      continue;
    }
    cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* c2 = cairo_create(tmp);
    DrawElem(c2, e);
    cairo_destroy(c2);
    static const cairo_operator_t ops[] = {CAIRO_OPERATOR_SOURCE, CAIRO_OPERATOR_IN,       CAIRO_OPERATOR_OVER,
                                           CAIRO_OPERATOR_XOR,    CAIRO_OPERATOR_DEST_OUT, CAIRO_OPERATOR_OUT};
    cairo_save(cr);
    cairo_set_operator(cr, ops[e.op]);
    cairo_set_source_surface(cr, tmp, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(tmp);
  }
}
void DrawElem(cairo_t* cr, const Region::Data::Elem& e) {
  if (e.kind == 1) {
    cairo_paint(cr);
  } else if (e.kind == 2) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, e.fill == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    detail::AppendPolys(cr, e.polys);
    cairo_fill(cr);
  } else if (e.kind == 3) {
    RenderRegion(cr, *e.sub);
  }
}
}  // namespace

namespace detail {
void AppendPath(cairo_t* cr, const GraphicsPath& path) {
  const auto& P = DrawAccess::Points(path);
  const auto& T = DrawAccess::Types(path);
  for (size_t i = 0; i < P.size(); ++i) {
    BYTE t = T[i] & PathPointTypePathTypeMask;
    if (t == PathPointTypeStart || i == 0) cairo_move_to(cr, P[i].X, P[i].Y);
    else if (t == PathPointTypeBezier && i + 2 < P.size()) {
      cairo_curve_to(cr, P[i].X, P[i].Y, P[i + 1].X, P[i + 1].Y, P[i + 2].X, P[i + 2].Y);
      i += 2;
    } else cairo_line_to(cr, P[i].X, P[i].Y);
    if (T[i] & PathPointTypeCloseSubpath) cairo_close_path(cr);
  }
}
void AppendPolys(cairo_t* cr, const std::vector<std::vector<PointF>>& polys) {
  for (const auto& poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      if (i == 0) cairo_move_to(cr, poly[i].X, poly[i].Y);
      else cairo_line_to(cr, poly[i].X, poly[i].Y);
    }
    cairo_close_path(cr);
  }
}
}  // namespace detail

// Per-Graphics state behind the public calls. Every drawing call goes Begin, then SetWorld, then
// the cairo drawing, then End. The clip and mask fields are shared by ClipChanged, Analyze and
// Begin.
struct Graphics::Impl {
  Image::Data* img = nullptr;
  // Shared with the image's graphicsCount. The constructor raises it and the destructor lowers it,
  // so the image can count how many Graphics currently draw on it.
  std::shared_ptr<int> imgUsers;
  cairo_t* cr = nullptr;
  // Not owned. It is set by the recording constructor or later by plat::RecordDrawing, and may be
  // null.
  plat::DrawRecording* rec = nullptr;
  // Lets READY accept calls on a Graphics that has no cairo context, so those calls are only
  // recorded.
  bool recordOnly = false;
  // Device size of the target. It sizes the clip mask, bounds IsVisible and gives the rectangle
  // FillRegion paints.
  int w = 0, h = 0;
  Matrix world;
  // Always kept in device space: CombineClip transforms incoming regions by world first, so a
  // later world change does not move an existing clip.
  Region clip;  // device space
  SmoothingMode smoothing = SmoothingModeNone;
  TextRenderingHint textHint = TextRenderingHintSystemDefault;
  InterpolationMode interpolation = InterpolationModeBilinear;
  PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
  CompositingMode compositing = CompositingModeSourceOver;
  std::vector<SavedState> saved;
  // Starts at 1 and grows with each Save, so ids are unique within one Graphics.
  GraphicsState nextState = 1;
  // Clip as cairo sees it: 0 none, 1 clip paths, 2 a mask, 3 nothing visible.
  int clipKind = 0;
  // Set by ClipChanged and cleared by Analyze. Several clip edits between draws therefore cost a
  // single classification or mask render.
  bool clipDirty = false;
  // A8 coverage of the clip. It is owned and exists only while clipKind is 2.
  cairo_surface_t* mask = nullptr;

  ~Impl() {
    if (mask) cairo_surface_destroy(mask);
    if (cr) cairo_destroy(cr);
    // Gives back this Graphics' share of the image's user count.
    if (imgUsers) --*imgUsers;
  }
  void Record(std::string s) {
    if (rec) rec->calls.push_back(std::move(s));
  }
  void ClipChanged() { clipDirty = true; }
  // Classifies the clip lazily. It is simple when every element after the first intersects and
  // none is a nested region (kind 3). Example: [rect, intersect rect] gives 1; [rect, union rect]
  // gives 2, which needs a rendered mask.
  void Analyze() {
    if (!clipDirty) return;
    clipDirty = false;
    if (mask) cairo_surface_destroy(mask);
    mask = nullptr;
    const auto& d = DrawAccess::D(clip);
    bool simple = true, empty = false, all = true;
    for (size_t i = 0; i < d.elems.size(); ++i) {
      const auto& e = d.elems[i];
      if ((i > 0 && e.op != CombineModeIntersect) || e.kind == 3) simple = false;
      if (e.kind == 0) empty = true;
      if (e.kind != 1) all = false;
    }
    if (simple) {
      // An empty element wins: any empty part of an intersection hides everything. If every
      // element is infinite (kind 1) no clip is needed.
      clipKind = empty ? 3 : all ? 0 : 1;
      return;
    }
    clipKind = 2;
    // At least 1x1 even when the target width or height is 0.
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
    cairo_t* m = cairo_create(mask);
    RenderRegion(m, d);
    cairo_destroy(m);
  }
  // Starts a drawing call; false when nothing can show.
  bool Begin() {
    if (!cr) return false;
    if (img) img->Surface();
    Analyze();
    if (clipKind == 3) return false;
    // Matched by cairo_restore in End. Every true return from Begin must be followed by End.
    cairo_save(cr);
    // Identity, because clip polygons are already in device space.
    cairo_identity_matrix(cr);
    if (clipKind == 1) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      // Only polygon elements are clipped. Repeated cairo_clip calls intersect, which is why only
      // intersect-only clips reach this path.
      for (const auto& e : DrawAccess::D(clip).elems) {
        if (e.kind != 2) continue;
        cairo_set_fill_rule(cr, e.fill == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        detail::AppendPolys(cr, e.polys);
        cairo_clip(cr);
      }
    }
    // Set before push_group. In the mask case the outer state keeps this operator, so it also
    // governs how End lays the group onto the target.
    cairo_set_operator(cr, compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    // Drawing goes into a temporary group that End composites through the mask.
    if (clipKind == 2) cairo_push_group(cr);
    bool aa = smoothing == SmoothingModeHighQuality || smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeAntiAlias8x8;
    cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Default rule; Fill overrides it per path.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    return true;
  }
  void End() {
    if (clipKind == 2) {
      // The drawn group becomes the source. With the identity matrix the mask's pixels line up
      // with the target's pixels at the origin.
      cairo_pop_group_to_source(cr);
      cairo_identity_matrix(cr);
      cairo_mask_surface(cr, mask, 0, 0);
    }
    cairo_restore(cr);
    if (img) img->SurfaceChanged();
  }
  // World to device; vector paths also take the pixel offset (pixel centres on whole coordinates).
  void SetWorld(bool vector) {
    cairo_identity_matrix(cr);
    if (vector && pixelOffset != PixelOffsetModeHalf && pixelOffset != PixelOffsetModeHighQuality) cairo_translate(cr, 0.5, 0.5);
    cairo_matrix_t m = detail::ToCairo(world);
    cairo_transform(cr, &m);
  }
  // Reads back cairo's current matrix so brush patterns are built in the same space the drawing
  // uses.
  Matrix Ctm() {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return detail::FromCairo(m);
  }
  // The brush pattern is made against the world without the pixel offset, then the path is
  // appended with the offset. If Pattern yields null nothing is filled, but End still runs to
  // balance Begin.
  void Fill(const Brush& brush, const GraphicsPath& path) {
    if (!Begin()) return;
    SetWorld(false);
    if (cairo_pattern_t* p = DrawAccess::Pattern(brush, Ctm())) {
      cairo_set_source(cr, p);
      cairo_pattern_destroy(p);
      SetWorld(true);
      cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      detail::AppendPath(cr, path);
      cairo_fill(cr);
    }
    End();
  }
  void Stroke(const Pen& pen, const GraphicsPath& path) {
    if (!Begin()) return;
    SetWorld(false);
    DrawAccess::PenSource(cr, pen, Ctm());
    SetWorld(true);
    detail::AppendPath(cr, path);
    DrawAccess::Stroke(cr, pen, 1.0);
    End();
  }
  // Maps source rect (sx,sy,sw,sh) onto dest. Example: dest (10,10,100,50) and src (0,0,50,25)
  // give scale 2,2, so source pixel (25,12) lands at world (60,34). The caller must ensure sw and
  // sh are not 0.
  void Paint(cairo_surface_t* s, const RectF& dest, double sx, double sy, double sw, double sh) {
    if (!Begin()) return;
    SetWorld(false);
    // The clip is set before the transform, so only the dest rectangle is painted even though PAD
    // extends the image beyond its edges.
    cairo_rectangle(cr, dest.X, dest.Y, dest.Width, dest.Height);
    cairo_clip(cr);
    cairo_translate(cr, dest.X, dest.Y);
    cairo_scale(cr, dest.Width / sw, dest.Height / sh);
    cairo_set_source_surface(cr, s, -sx, -sy);
    cairo_pattern_t* p = cairo_get_source(cr);
    // PAD repeats edge pixels, so filtering at the source-rect edge samples real colours instead
    // of fading to transparent.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    // NearestNeighbor maps to NEAREST, the four bicubic and high-quality modes map to GOOD, and
    // everything else maps to BILINEAR.
    cairo_pattern_set_filter(p, interpolation == InterpolationModeNearestNeighbor ? CAIRO_FILTER_NEAREST
                                : (interpolation == InterpolationModeHighQualityBicubic || interpolation == InterpolationModeHighQuality ||
                                   interpolation == InterpolationModeBicubic || interpolation == InterpolationModeHighQualityBilinear)
                                    ? CAIRO_FILTER_GOOD
                                    : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    End();
  }
};

// The text of a recorded call is built only while a recording is attached: drawing on pixels
// alone never pays for it.
#define RECORD(...) \
  do { \
    if (p_->rec) p_->Record(__VA_ARGS__); \
  } while (0)

// If the image is null or has no surface, the status becomes InvalidParameter and no context is
// created. Later calls then fail READY.
Graphics::Graphics(Image* image) : p_(std::make_unique<Impl>()) {
  Image::Data* d = image ? DrawAccess::D(*image) : nullptr;
  cairo_surface_t* s = d ? d->Surface() : nullptr;
  if (!s) {
    SetStatus(InvalidParameter);
    return;
  }
  p_->img = d;
  p_->imgUsers = d->graphicsCount;
  ++*p_->imgUsers;
  p_->cr = cairo_create(s);
  p_->w = d->w;
  p_->h = d->h;
}
// Record-only: there is no cairo context or size. A null recording sets InvalidParameter, but
// recordOnly stays true, so calls pass READY and record nothing.
Graphics::Graphics(plat::DrawRecording* recording) : p_(std::make_unique<Impl>()) {
  p_->rec = recording;
  p_->recordOnly = true;
  if (!recording) SetStatus(InvalidParameter);
}
Graphics::~Graphics() = default;

// Rejects a call only when there is neither a cairo context nor record-only mode.
#define READY() \
  do { \
    if (!p_->cr && !p_->recordOnly) return SetStatus(InvalidParameter); \
  } while (0)

Status Graphics::Flush() {
  READY();
  if (p_->cr) cairo_surface_flush(cairo_get_target(p_->cr));
  return Ok;
}
Status Graphics::SetSmoothingMode(SmoothingMode m) {
  READY();
  if (m < SmoothingModeDefault || m > SmoothingModeAntiAlias8x8) return SetStatus(InvalidParameter);
  // Default and HighSpeed are stored as None. The recorded text keeps the requested value, so
  // SetSmoothingMode(Default) records Default while GetSmoothingMode returns None.
  p_->smoothing = m == SmoothingModeDefault || m == SmoothingModeHighSpeed ? SmoothingModeNone : m;
  if (m == SmoothingModeHighQuality) p_->smoothing = m;
  RECORD("SetSmoothingMode " + std::to_string(m));
  return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const { return p_->smoothing; }
Status Graphics::SetTextRenderingHint(TextRenderingHint h) {
  READY();
  if (h < TextRenderingHintSystemDefault || h > TextRenderingHintClearTypeGridFit) return SetStatus(InvalidParameter);
  p_->textHint = h;
  RECORD("SetTextRenderingHint " + std::to_string(h));
  return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const { return p_->textHint; }
Status Graphics::SetInterpolationMode(InterpolationMode m) {
  READY();
  if (m < InterpolationModeDefault || m > InterpolationModeHighQualityBicubic) return SetStatus(InvalidParameter);
  // Default and LowQuality become Bilinear, and HighQuality becomes HighQualityBicubic. Paint then
  // maps the stored value to a cairo filter.
  p_->interpolation = m == InterpolationModeDefault || m == InterpolationModeLowQuality ? InterpolationModeBilinear
                      : m == InterpolationModeHighQuality ? InterpolationModeHighQualityBicubic : m;
  RECORD("SetInterpolationMode " + std::to_string(m));
  return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const { return p_->interpolation; }
Status Graphics::SetPixelOffsetMode(PixelOffsetMode m) {
  READY();
  if (m < PixelOffsetModeDefault || m > PixelOffsetModeHalf) return SetStatus(InvalidParameter);
  p_->pixelOffset = m;
  RECORD("SetPixelOffsetMode " + std::to_string(m));
  return Ok;
}
PixelOffsetMode Graphics::GetPixelOffsetMode() const { return p_->pixelOffset; }
Status Graphics::SetCompositingMode(CompositingMode m) {
  READY();
  if (m != CompositingModeSourceOver && m != CompositingModeSourceCopy) return SetStatus(InvalidParameter);
  p_->compositing = m;
  RECORD("SetCompositingMode " + std::to_string(m));
  return Ok;
}
CompositingMode Graphics::GetCompositingMode() const { return p_->compositing; }

// Snapshots world, device-space clip and the rendering modes. There is no READY check, so this
// works on any Graphics.
GraphicsState Graphics::Save() {
  p_->saved.push_back({p_->nextState, p_->world, p_->clip, p_->smoothing, p_->textHint, p_->interpolation, p_->pixelOffset, p_->compositing});
  RECORD("Save " + std::to_string(p_->nextState));
  return p_->nextState++;
}
Status Graphics::Restore(GraphicsState state) {
  // Erasing from the found entry to the end drops this state and every later one. Example: Save
  // gives 1, Save gives 2, then Restore(1) drops both, and a later Restore(2) is ignored.
  auto it = std::find_if(p_->saved.begin(), p_->saved.end(), [&](const SavedState& s) { return s.id == state; });
  if (it == p_->saved.end()) return Ok;  // GDI+ ignores unknown states
  p_->world = it->world;
  p_->clip = it->clip;
  p_->smoothing = it->smoothing;
  p_->textHint = it->textHint;
  p_->interpolation = it->interpolation;
  p_->pixelOffset = it->pixelOffset;
  p_->compositing = it->compositing;
  p_->saved.erase(it, p_->saved.end());
  // The clip was replaced, so the next Begin must reclassify it.
  p_->ClipChanged();
  RECORD("Restore " + std::to_string(state));
  return Ok;
}

// ---- Clip --------------------------------------------------------------------------------------

namespace {
// Takes the region in world coordinates by value, converts it to device space with world, then
// combines. An invalid mode returns before anything changes.
Status CombineClip(Graphics::Impl& g, Region world, CombineMode mode) {
  if (mode < CombineModeReplace || mode > CombineModeComplement) return InvalidParameter;
  world.Transform(&g.world);
  if (mode == CombineModeReplace) g.clip = world;
  else g.clip.Combine(world, mode);
  g.ClipChanged();
  return Ok;
}
}  // namespace

// The other Graphics' clip is in device space. Transforming it by the inverse of this world lets
// CombineClip's forward transform bring it back unchanged.
Status Graphics::SetClip(const Graphics* g, CombineMode mode) {
  READY();
  if (!g) return SetStatus(InvalidParameter);
  // The clamp keeps the index inside kModes for any value. An out-of-range mode is still recorded,
  // then rejected by CombineClip.
  RECORD(std::string("SetClip graphics ") + kModes[std::clamp(int(mode), 0, 5)]);
  Region r = g->p_->clip;
  Matrix inv = p_->world;
  // A non-invertible world rejects the call with the clip unchanged; the call was already
  // recorded.
  if (inv.Invert() != Ok) return SetStatus(InvalidParameter);
  r.Transform(&inv);
  return SetStatus(CombineClip(*p_, r, mode));
}
Status Graphics::SetClip(const RectF& rect, CombineMode mode) {
  READY();
  RECORD("SetClip " + Rc(rect) + " " + kModes[std::clamp(int(mode), 0, 5)]);
  return SetStatus(CombineClip(*p_, Region(rect), mode));
}
Status Graphics::SetClip(const Rect& r, CombineMode mode) {
  return SetClip(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), mode);
}
Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
  READY();
  if (!path) return SetStatus(InvalidParameter);
  RECORD("SetClip path(" + std::to_string(path->GetPointCount()) + " points) " + kModes[std::clamp(int(mode), 0, 5)]);
  return SetStatus(CombineClip(*p_, Region(path), mode));
}
Status Graphics::SetClip(const Region* region, CombineMode mode) {
  READY();
  if (!region) return SetStatus(InvalidParameter);
  RectF b;
  region->GetBounds(&b);
  RECORD("SetClip region" + Rc(b) + " " + kModes[std::clamp(int(mode), 0, 5)]);
  return SetStatus(CombineClip(*p_, *region, mode));
}
Status Graphics::ResetClip() {
  READY();
  p_->clip.MakeInfinite();
  p_->ClipChanged();
  RECORD("ResetClip");
  return Ok;
}
// TransformVectors applies only the linear part of world, since the clip is in device space.
// Example: with world scale 2, TranslateClip(5,0) moves the clip 10 device pixels.
Status Graphics::TranslateClip(REAL dx, REAL dy) {
  READY();
  PointF v(dx, dy);
  p_->world.TransformVectors(&v, 1);
  p_->clip.Translate(v.X, v.Y);
  p_->ClipChanged();
  RECORD("TranslateClip " + Pt(dx, dy));
  return Ok;
}
// Returns the clip in world coordinates. If world cannot be inverted, the device-space clip is
// returned as it is.
Status Graphics::GetClip(Region* region) const {
  if (!region) return SetStatus(InvalidParameter);
  *region = p_->clip;
  Matrix inv = p_->world;
  if (inv.Invert() == Ok) region->Transform(&inv);
  return Ok;
}
Status Graphics::GetClipBounds(RectF* rect) const {
  if (!rect) return SetStatus(InvalidParameter);
  Region r;
  // GetClip's status is ignored; the bounds come from whatever it produced.
  GetClip(&r);
  return r.GetBounds(rect);
}
bool Graphics::IsClipEmpty() const { return p_->clip.IsEmpty(); }
// The point is mapped to device space. Outside the target it is not visible, except in record-only
// mode, where no size exists.
bool Graphics::IsVisible(REAL x, REAL y) const {
  double dx = x, dy = y;
  detail::ApplyMatrix(p_->world, dx, dy);
  if (!p_->recordOnly && (dx < 0 || dy < 0 || dx >= p_->w || dy >= p_->h)) return false;
  return p_->clip.IsVisible(REAL(dx), REAL(dy));
}

// ---- Transform ---------------------------------------------------------------------------------

Status Graphics::SetTransform(const Matrix* m) {
  READY();
  if (!m) return SetStatus(InvalidParameter);
  p_->world = *m;
  RECORD("SetTransform " + MatrixText(*m));
  return Ok;
}
Status Graphics::GetTransform(Matrix* m) const {
  if (!m) return SetStatus(InvalidParameter);
  *m = p_->world;
  return Ok;
}
Status Graphics::ResetTransform() {
  READY();
  p_->world.Reset();
  RECORD("ResetTransform");
  return Ok;
}
Status Graphics::MultiplyTransform(const Matrix* m, MatrixOrder order) {
  READY();
  if (!m) return SetStatus(InvalidParameter);
  p_->world.Multiply(m, order);
  RECORD("MultiplyTransform " + MatrixText(*m) + (order == MatrixOrderAppend ? " append" : " prepend"));
  return Ok;
}
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  READY();
  p_->world.Translate(dx, dy, order);
  RECORD("TranslateTransform " + Pt(dx, dy) + (order == MatrixOrderAppend ? " append" : " prepend"));
  return Ok;
}
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  READY();
  p_->world.Scale(sx, sy, order);
  RECORD("ScaleTransform " + Pt(sx, sy) + (order == MatrixOrderAppend ? " append" : " prepend"));
  return Ok;
}
Status Graphics::RotateTransform(REAL angle, MatrixOrder order) {
  READY();
  p_->world.Rotate(angle, order);
  RECORD("RotateTransform " + Num(angle) + (order == MatrixOrderAppend ? " append" : " prepend"));
  return Ok;
}
// Only world versus non-world is distinguished, so page and device are treated alike. Going world
// to device uses world; going device to world uses its inverse. Points in the same space are left
// as they are.
Status Graphics::TransformPoints(CoordinateSpace dest, CoordinateSpace src, PointF* pts, INT count) const {
  if (!pts || count < 0) return SetStatus(InvalidParameter);
  bool srcWorld = src == CoordinateSpaceWorld, destWorld = dest == CoordinateSpaceWorld;
  if (srcWorld == destWorld) return Ok;
  Matrix m = p_->world;
  if (!srcWorld && m.Invert() != Ok) return SetStatus(InvalidParameter);
  return m.TransformPoints(pts, count);
}

// ---- Drawing -----------------------------------------------------------------------------------

Status Graphics::Clear(const Color& c) {
  READY();
  // Recorded before Begin, so a Clear that draws nothing, for example under an empty clip, is
  // still logged.
  RECORD("Clear " + Hex(c.GetValue()));
  if (p_->Begin()) {
    ARGB v = c.GetValue();
    // SOURCE replaces pixels with the colour, alpha included, instead of blending. The clip set up
    // in Begin still limits it.
    cairo_set_operator(p_->cr, CAIRO_OPERATOR_SOURCE);
    // ARGB bytes: alpha in the top byte, then red, green, blue. Example: 0x80FF0000 gives rgba(1,
    // 0, 0, 128/255).
    cairo_set_source_rgba(p_->cr, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, (v >> 24) / 255.0);
    cairo_paint(p_->cr);
    p_->End();
  }
  return Ok;
}

// The path is built first. A path error returns before recording, so failed calls are never
// logged. The argument text is built only inside RECORD, so only when recording.
#define STROKE(name, args, build) \
  READY(); \
  if (!pen) return SetStatus(InvalidParameter); \
  GraphicsPath path; \
  build; \
  if (Status st = path.GetLastStatus()) return SetStatus(st); \
  RECORD(std::string(name) + " " + DrawAccess::DescribePen(pen) + " " + (args)); \
  p_->Stroke(*pen, path); \
  return Ok

// Same pattern as STROKE with a brush and Fill.
#define FILL(name, args, build) \
  READY(); \
  if (!brush) return SetStatus(InvalidParameter); \
  GraphicsPath path; \
  build; \
  if (Status st = path.GetLastStatus()) return SetStatus(st); \
  RECORD(std::string(name) + " " + DrawAccess::DescribeBrush(brush) + " " + (args)); \
  p_->Fill(*brush, path); \
  return Ok

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  STROKE("DrawLine", Pt(x1, y1) + "-" + Pt(x2, y2), path.AddLine(x1, y1, x2, y2));
}
Status Graphics::DrawLines(const Pen* pen, const PointF* pts, INT n) {
  if (!pts || n < 2) return SetStatus(InvalidParameter);
  STROKE("DrawLines", Pts(pts, n), path.AddLines(pts, n));
}
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  STROKE("DrawRectangle", Rc(RectF(x, y, w, h)), path.AddRectangle(RectF(x, y, w, h)));
}
Status Graphics::DrawRectangles(const Pen* pen, const RectF* rects, INT n) {
  if (!rects || n <= 0) return SetStatus(InvalidParameter);
  STROKE("DrawRectangles", std::to_string(n), path.AddRectangles(rects, n));
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  STROKE("DrawEllipse", Rc(RectF(x, y, w, h)), path.AddEllipse(x, y, w, h));
}
Status Graphics::DrawArc(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  STROKE("DrawArc", Rc(RectF(x, y, w, h)) + " " + Num(start) + " " + Num(sweep), path.AddArc(x, y, w, h, start, sweep));
}
Status Graphics::DrawPie(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  STROKE("DrawPie", Rc(RectF(x, y, w, h)) + " " + Num(start) + " " + Num(sweep), path.AddPie(x, y, w, h, start, sweep));
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* pts, INT n) {
  if (!pts || n < 2) return SetStatus(InvalidParameter);
  STROKE("DrawPolygon", Pts(pts, n), path.AddPolygon(pts, n));
}
Status Graphics::DrawCurve(const Pen* pen, const PointF* pts, INT n, REAL tension) {
  if (!pts || n < 2) return SetStatus(InvalidParameter);
  STROKE("DrawCurve", Pts(pts, n) + " " + Num(tension), path.AddCurve(pts, n, tension));
}
Status Graphics::DrawClosedCurve(const Pen* pen, const PointF* pts, INT n, REAL tension) {
  if (!pts || n < 3) return SetStatus(InvalidParameter);
  STROKE("DrawClosedCurve", Pts(pts, n) + " " + Num(tension), path.AddClosedCurve(pts, n, tension));
}
Status Graphics::DrawBezier(const Pen* pen, const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
  PointF p[4] = {a, b, c, d};
  STROKE("DrawBezier", Pts(p, 4), path.AddBezier(a, b, c, d));
}
Status Graphics::DrawBeziers(const Pen* pen, const PointF* pts, INT n) {
  // Accepts 4, 7, 10… points: one start point, then three per segment. Example: n=7 passes as two
  // segments, while n=6 is rejected.
  if (!pts || n < 4 || (n - 1) % 3) return SetStatus(InvalidParameter);
  STROKE("DrawBeziers", Pts(pts, n), path.AddBeziers(pts, n));
}
// The caller's path is stroked directly; its own status is not checked here.
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* p) {
  READY();
  if (!pen || !p) return SetStatus(InvalidParameter);
  RECORD("DrawPath " + DrawAccess::DescribePen(pen) + " path(" + std::to_string(p->GetPointCount()) + " points)");
  p_->Stroke(*pen, *p);
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  FILL("FillRectangle", Rc(RectF(x, y, w, h)), path.AddRectangle(RectF(x, y, w, h)));
}
Status Graphics::FillRectangles(const Brush* brush, const RectF* rects, INT n) {
  if (!rects || n <= 0) return SetStatus(InvalidParameter);
  FILL("FillRectangles", std::to_string(n), path.AddRectangles(rects, n));
}
Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  FILL("FillEllipse", Rc(RectF(x, y, w, h)), path.AddEllipse(x, y, w, h));
}
Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  FILL("FillPie", Rc(RectF(x, y, w, h)) + " " + Num(start) + " " + Num(sweep), path.AddPie(x, y, w, h, start, sweep));
}
Status Graphics::FillPolygon(const Brush* brush, const PointF* pts, INT n, FillMode mode) {
  if (!pts || n < 2) return SetStatus(InvalidParameter);
  // The fill mode is set on the temporary path, because Fill reads it back with GetFillMode.
  FILL("FillPolygon", Pts(pts, n) + (mode == FillModeWinding ? " winding" : " alternate"),
       path.SetFillMode(mode); path.AddPolygon(pts, n));
}
Status Graphics::FillClosedCurve(const Brush* brush, const PointF* pts, INT n, FillMode mode, REAL tension) {
  if (!pts || n < 3) return SetStatus(InvalidParameter);
  FILL("FillClosedCurve", Pts(pts, n) + " " + Num(tension), path.SetFillMode(mode); path.AddClosedCurve(pts, n, tension));
}
Status Graphics::FillPath(const Brush* brush, const GraphicsPath* p) {
  READY();
  if (!brush || !p) return SetStatus(InvalidParameter);
  RECORD("FillPath " + DrawAccess::DescribeBrush(brush) + " path(" + std::to_string(p->GetPointCount()) + " points)");
  p_->Fill(*brush, *p);
  return Ok;
}
// Fills by temporarily narrowing the clip to the region, painting the whole device rectangle, then
// restoring the clip. The call is recorded even with no context.
Status Graphics::FillRegion(const Brush* brush, const Region* region) {
  READY();
  if (!brush || !region) return SetStatus(InvalidParameter);
  RectF b;
  region->GetBounds(&b);
  RECORD("FillRegion " + DrawAccess::DescribeBrush(brush) + " region" + Rc(b));
  if (!p_->cr) return Ok;
  // Filled as a clip of its own: the region (in world space) intersected with the current clip.
  Region saved = p_->clip;
  Region r = *region;
  // The region is in world space while the clip is in device space.
  r.Transform(&p_->world);
  p_->clip.Combine(r, CombineModeIntersect);
  p_->ClipChanged();
  RectF dev(0, 0, REAL(p_->w), REAL(p_->h));
  if (p_->Begin()) {
    p_->SetWorld(false);
    if (cairo_pattern_t* p = DrawAccess::Pattern(*brush, p_->Ctm())) {
      cairo_set_source(p_->cr, p);
      cairo_pattern_destroy(p);
      // Cairo locks the pattern to the user space in effect at cairo_set_source, so the brush
      // stays in world space while the rectangle is given in device pixels.
      cairo_identity_matrix(p_->cr);
      cairo_rectangle(p_->cr, dev.X, dev.Y, dev.Width, dev.Height);
      cairo_fill(p_->cr);
    }
    p_->End();
  }
  p_->clip = saved;
  // Marked dirty again, so the next draw rebuilds the mask for the restored clip.
  p_->ClipChanged();
  return Ok;
}

// ---- Images ------------------------------------------------------------------------------------

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  if (!image) return SetStatus(InvalidParameter);
  // Draws the whole image at its pixel size, in world units.
  return DrawImage(image, RectF(x, y, REAL(image->GetWidth()), REAL(image->GetHeight())), 0, 0, REAL(image->GetWidth()),
                   REAL(image->GetHeight()), UnitPixel, nullptr);
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) {
  if (!image) return SetStatus(InvalidParameter);
  return DrawImage(image, RectF(x, y, w, h), 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel, nullptr);
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit) {
  // The destination takes the source rect's size, placed at (x,y).
  return DrawImage(image, RectF(x, y, sw, sh), sx, sy, sw, sh, unit, nullptr);
}
Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit unit, const ImageAttributes* attrs) {
  return DrawImage(image, RectF(REAL(d.X), REAL(d.Y), REAL(d.Width), REAL(d.Height)), REAL(sx), REAL(sy), REAL(sw), REAL(sh), unit, attrs);
}
Status Graphics::DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes* attrs) {
  READY();
  if (!image || !DrawAccess::D(*image)->valid) return SetStatus(InvalidParameter);
  // Pixel and world units are both treated as plain world units.
  if (unit != UnitPixel && unit != UnitWorld) return SetStatus(NotImplemented);
  // A zero source size would divide by zero in Paint's scale.
  if (sw <= 0 || sh <= 0) return SetStatus(InvalidParameter);
  const ColorMatrix* cm = DrawAccess::CM(attrs);
  RECORD("DrawImage " + std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()) + " " + Rc(dest) +
             " src" + Rc(RectF(sx, sy, sw, sh)) + (cm ? " colormatrix" : ""));
  // Zero-size destinations are recorded but paint nothing.
  if (!p_->cr || dest.Width == 0 || dest.Height == 0) return Ok;
  Image::Data* d = DrawAccess::D(*image);
  std::unique_ptr<Image> self;
  if (d == p_->img) {  // drawing a bitmap onto itself: draw from a copy
    // self owns the clone until return, so d stays valid through Paint.
    self.reset(image->Clone());
    d = DrawAccess::D(*self);
  }
  if (cm) {
    cairo_surface_t* s = detail::ApplyColorMatrix(d, *cm);
    // The colour-matrix result is a new surface, destroyed after painting; a null result means
    // OutOfMemory.
    if (!s) return SetStatus(OutOfMemory);
    p_->Paint(s, dest, sx, sy, sw, sh);
    cairo_surface_destroy(s);
  } else {
    cairo_surface_t* s = d->Surface();
    // An extra reference is held across Paint and released by the destroy that follows.
    cairo_surface_reference(s);
    p_->Paint(s, dest, sx, sy, sw, sh);
    cairo_surface_destroy(s);
  }
  return Ok;
}
Status Graphics::DrawCachedBitmap(CachedBitmap* cached, INT x, INT y) {
  READY();
  Bitmap* b = cached ? DrawAccess::CachedCopy(*cached) : nullptr;
  if (!b) return SetStatus(InvalidParameter);
  RECORD("DrawCachedBitmap " + std::to_string(b->GetWidth()) + "x" + std::to_string(b->GetHeight()) + " " + Pt(x, y));
  if (!p_->cr) return Ok;
  // A cached bitmap takes only the translation of the world transform.
  const double* e = DrawAccess::M(p_->world);
  Matrix saved = p_->world;
  // Keeps only elements 4 and 5 of world. Example: world scale 2 with offset (5,5) draws the
  // bitmap unscaled at (x+5, y+5).
  p_->world = Matrix(1, 0, 0, 1, REAL(e[4]), REAL(e[5]));
  Image::Data* d = DrawAccess::D(*b);
  InterpolationMode im = p_->interpolation;
  // Nearest-neighbour sampling for this draw; interpolation and world are both restored
  // afterwards.
  p_->interpolation = InterpolationModeNearestNeighbor;
  p_->Paint(d->Surface(), RectF(REAL(x), REAL(y), REAL(d->w), REAL(d->h)), 0, 0, d->w, d->h);
  p_->interpolation = im;
  p_->world = saved;
  return Ok;
}

// ---- Text --------------------------------------------------------------------------------------

Status Graphics::DrawString(const char16_t* s, INT length, const Font* font, const RectF& rect, const StringFormat* format,
                            const Brush* brush) {
  READY();
  if (!s || !font || !brush) return SetStatus(InvalidParameter);
  if (p_->rec)  // the text converted only when recorded: it may be long
    RECORD("DrawString \"" + plat::Utf16ToUtf8(s, length) + "\" " + Rc(rect) + " " + DrawAccess::DescribeBrush(brush) +
             " size=" + Num(font->SizeInPixels()) + (format ? " align=" + std::to_string(format->GetAlignment()) + "/" +
                                                                 std::to_string(format->GetLineAlignment()) +
                                                                 " flags=" + std::to_string(format->GetFormatFlags())
                                                           : ""));
  // Without a context the text is still laid out, so bad input reports the same status in
  // record-only mode.
  if (!p_->cr) return SetStatus(DrawAccess::Layout(nullptr, s, length, *font, rect, format, nullptr));
  Status st = Ok;
  if (p_->Begin()) {
    p_->SetWorld(false);
    cairo_pattern_t* pat = DrawAccess::Pattern(*brush, p_->Ctm());
    if (pat) {
      cairo_set_source(p_->cr, pat);
      cairo_pattern_destroy(pat);
      // Antialiasing is off only for the two single-bit hints.
      bool aa = p_->textHint != TextRenderingHintSingleBitPerPixel && p_->textHint != TextRenderingHintSingleBitPerPixelGridFit;
      st = DrawAccess::Layout(p_->cr, s, length, *font, rect, format, nullptr, aa);
    }
    p_->End();
  }
  return SetStatus(st);
}
Status Graphics::DrawString(const char16_t* s, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  // The origin becomes a zero-size layout rectangle.
  return DrawString(s, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}
Status Graphics::DrawString(const char16_t* s, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                            const Brush* brush) {
  return DrawString(s, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}
Status Graphics::MeasureString(const char16_t* s, INT length, const Font* font, const RectF& rect, const StringFormat* format,
                               RectF* box, INT* fitted, INT* lines) const {
  if (!s || !font || !box) return SetStatus(InvalidParameter);
  TextBoxOut out;
  // Layout runs without a context and fills out with the box, the number of code points fitted and
  // the line count.
  Status st = DrawAccess::Layout(nullptr, s, length, *font, rect, format, &out);
  if (st != Ok) return SetStatus(st);
  *box = out.box;
  // fitted and lines are optional outputs.
  if (fitted) *fitted = out.codepoints;
  if (lines) *lines = out.lines;
  return Ok;
}
Status Graphics::MeasureString(const char16_t* s, INT length, const Font* font, const RectF& rect, RectF* box) const {
  return MeasureString(s, length, font, rect, nullptr, box);
}
Status Graphics::MeasureString(const char16_t* s, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                               RectF* box) const {
  return MeasureString(s, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}
Status Graphics::MeasureString(const char16_t* s, INT length, const Font* font, const PointF& origin, RectF* box) const {
  return MeasureString(s, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, box);
}
Status Graphics::MeasureString(const char16_t* s, INT length, const Font* font, const SizeF& area, const StringFormat* format,
                               SizeF* size, INT* fitted, INT* lines) const {
  if (!size) return SetStatus(InvalidParameter);
  RectF box;
  // The area is laid out from (0,0), and only its width and height are returned.
  Status st = MeasureString(s, length, font, RectF(0, 0, area.Width, area.Height), format, &box, fitted, lines);
  if (st == Ok) *size = SizeF(box.Width, box.Height);
  return st;
}

}  // namespace Gdiplus

// Attaches a recording to an existing Graphics, or detaches it with null. The recording is not
// owned and recordOnly is unchanged; RECORD checks rec on every call.
void plat::RecordDrawing(Gdiplus::Graphics& g, plat::DrawRecording* recording) { Gdiplus::DrawAccess::G(g)->rec = recording; }
