// Images and bitmaps: pixel storage, formats, rotation and flips, locking, cloning, cached bitmaps,
// image attributes and the encoder list.
#include "internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Gdiplus {
using detail::Premultiply;
using detail::Unpremultiply;

namespace {
constexpr long long kMaxPixels = 1LL << 26;  // 64 M pixels (256 MB): larger images are refused

bool Supported(PixelFormat f) {
  return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB || f == PixelFormat32bppPARGB;
}
// Stored pixel to straight ARGB.
std::uint32_t ToStraight(std::uint32_t c, PixelFormat f) {
  if (f == PixelFormat32bppARGB) return c;
  if (f == PixelFormat32bppPARGB) return Unpremultiply(c);
  return c | 0xFF000000u;
}
std::uint32_t FromStraight(std::uint32_t c, PixelFormat f) {
  if (f == PixelFormat32bppARGB) return c;
  if (f == PixelFormat32bppPARGB) return Premultiply(c);
  return c | 0xFF000000u;
}
std::uint32_t Convert(std::uint32_t c, PixelFormat from, PixelFormat to) {
  if (from == to) return c;
  if (from == PixelFormat32bppPARGB && to != PixelFormat32bppARGB && to != PixelFormat32bppPARGB) return Unpremultiply(c) | 0xFF000000u;
  return FromStraight(ToStraight(c, from), to);
}

struct LockRecord {
  Rect rect;
  UINT flags;
  PixelFormat format;
  std::vector<BYTE> buffer;
};
}  // namespace

// ---- Pixel storage -----------------------------------------------------------------------------

Image::Data::~Data() {
  if (surface) cairo_surface_destroy(surface);
}
bool Image::Data::Allocate(int width, int height, PixelFormat fmt) {
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
  sync = Same;
  valid = false;
  px.clear();
  w = h = 0;
  // The product is taken in long long so that a very large width times height cannot overflow int
  // before it is compared with kMaxPixels.
  if (width <= 0 || height <= 0 || (long long)width * height > kMaxPixels) return false;
  // An unsupported format does not fail here; it falls back to straight 32bppARGB.
  format = Supported(fmt) ? fmt : PixelFormat32bppARGB;
  w = width;
  h = height;
  // The two RGB formats start as opaque black with the alpha byte at 0xFF. The alpha formats start
  // as fully transparent zero.
  px.assign(size_t(w) * h, format == PixelFormat24bppRGB || format == PixelFormat32bppRGB ? 0xFF000000u : 0u);
  valid = true;
  return true;
}
// The vector must hold exactly width*height pixels in a supported format. On any mismatch the data
// is reset to empty and invalid.
bool Image::Data::Adopt(int width, int height, PixelFormat fmt, std::vector<std::uint32_t>&& pixels) {
  if (width <= 0 || height <= 0 || (long long)width * height > kMaxPixels || !Supported(fmt) ||
      pixels.size() != size_t(width) * height) {
    Allocate(0, 0, fmt);
    return false;
  }
  // Allocate(0, 0) is used as a plain reset, dropping the old surface and pixels, before the
  // caller's vector is moved in without copying.
  Allocate(0, 0, fmt);
  format = fmt;
  w = width;
  h = height;
  px = std::move(pixels);
  valid = true;
  return true;
}
// When Straight() holds and drawing through the surface made it newer, the surface is read back
// and unpremultiplied into px first. Writers through the returned pointer call PixelsChanged
// afterwards, as SetPixel and UnlockBits do.
std::uint32_t* Image::Data::Pixels() {
  if (!valid) return nullptr;
  if (surface) {
    // Flushing makes pending cairo drawing reach the surface memory before that memory is read.
    cairo_surface_flush(surface);
    if (Straight() && sync == SurfaceNewer) {
      const BYTE* s = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(s + size_t(y) * stride);
        // Cairo rows are addressed by its own stride, which may exceed w*4, while px rows are
        // packed at exactly w pixels.
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = Unpremultiply(row[x]);
      }
      sync = Same;
    }
  }
  return px.data();
}
cairo_surface_t* Image::Data::Surface() {
  if (!valid) return nullptr;
  // In this branch cairo draws straight into px through a surface that wraps px's memory with
  // stride w*4, so no copying or sync is needed.
  if (!Straight()) {
    if (!surface) {
      // PARGB matches cairo's premultiplied ARGB32. The RGB formats use RGB24, which ignores the
      // top byte that holds the forced 0xFF alpha.
      cairo_format_t f = format == PixelFormat32bppPARGB ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
      surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()), f, w, h, w * 4);
    }
    return surface;
  }
  // Straight formats need a separate premultiplied cairo copy. It is made on first use and
  // refilled whenever px has changed since the last sync.
  bool fresh = false;
  if (!surface) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    fresh = true;
  }
  if (fresh || sync == PixelsNewer) {
    cairo_surface_flush(surface);
    BYTE* s = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(s + size_t(y) * stride);
      for (int x = 0; x < w; ++x) row[x] = Premultiply(px[size_t(y) * w + x]);
    }
    // mark_dirty tells cairo that its memory was written from outside, so it drops anything cached
    // from the old contents.
    cairo_surface_mark_dirty(surface);
    sync = Same;
  }
  return surface;
}

namespace detail {
// Returns a new premultiplied ARGB32 surface that the caller owns, with the matrix applied to
// every pixel in straight form. The image itself is left untouched. Invalid data yields nullptr.
cairo_surface_t* ApplyColorMatrix(Image::Data* d, const ColorMatrix& m) {
  const std::uint32_t* p = d->Pixels();
  if (!p) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d->w, d->h);
  cairo_surface_flush(s);
  BYTE* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < d->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < d->w; ++x) {
      std::uint32_t c = ToStraight(p[size_t(y) * d->w + x], d->format);
      float v[4] = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
      std::uint32_t out = 0;
      // Maps output index j (R, G, B, A) to its byte position in 0xAARRGGBB.
      static const int shift[4] = {16, 8, 0, 24};
      for (int j = 0; j < 4; ++j) {
        // Output channel j is (R, G, B, A) dotted with column j, plus row 4 as an offset. For
        // example, an identity matrix with m[4][3] = -0.5 turns alpha 1.0 into 0.5, stored as
        // lround(127.5) = 128.
        float r = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j] + m.m[4][j];
        // Clamping before scaling makes results outside 0..1 saturate at 0 or 255.
        int b = int(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f));
        out |= std::uint32_t(b) << shift[j];
      }
      row[x] = Premultiply(out);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}
}  // namespace detail

// ---- Image -------------------------------------------------------------------------------------

Image::Image() : d_(std::make_unique<Data>()) {}
Image::~Image() = default;

namespace {
// Appends the whole file to out in 64 KiB chunks. It stops with OutOfMemory once more than 1 GiB
// has been read.
Status ReadFile(const char16_t* filename, std::vector<BYTE>& out) {
  if (!filename) return InvalidParameter;
  std::string path = detail::PathFromWide(filename);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FileNotFound;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
    if (out.size() > (size_t(1) << 30)) {
      std::fclose(f);
      return OutOfMemory;
    }
  }
  // fread returns 0 both at end of file and on failure, so ferror tells the two apart.
  bool err = std::ferror(f);
  std::fclose(f);
  return err ? Win32Error : Ok;
}
}  // namespace

Image* Image::FromFile(const char16_t* filename, bool icm) { return Bitmap::FromFile(filename, icm); }

// A Bitmap is returned even for an invalid source, carrying InvalidParameter in its status, so
// callers check the status rather than null. Pixels keep the source's format.
Image* Image::Clone() const {
  auto* b = new Bitmap();
  if (!d_->valid) {
    b->SetStatus(InvalidParameter);
    return b;
  }
  Data* s = d_.get();
  b->d_->Allocate(s->w, s->h, s->format);
  std::copy_n(s->Pixels(), size_t(s->w) * s->h, b->d_->px.data());
  b->d_->props = s->props;
  // The copied items still point at the source's byte vectors, so each value is re-aimed at the
  // clone's own copy.
  for (auto& [item, bytes] : b->d_->props) item.value = bytes.data();
  return b;
}
// Invalid images report a size of 0 by 0.
UINT Image::GetWidth() const { return d_->valid ? UINT(d_->w) : 0; }
UINT Image::GetHeight() const { return d_->valid ? UINT(d_->h) : 0; }
PixelFormat Image::GetPixelFormat() const { return d_->format; }

Status Image::SaveToMemory(std::vector<BYTE>& out, const CLSID* clsid, const EncoderParameters* params) {
  if (!clsid) return SetStatus(InvalidParameter);
  if (!d_->valid) return SetStatus(InvalidParameter);
  // out is cleared only after the argument checks, so on bad arguments it keeps its earlier
  // contents.
  out.clear();
  return SetStatus(detail::Encode(d_.get(), *clsid, params, out));
}
Status Image::Save(const char16_t* filename, const CLSID* clsid, const EncoderParameters* params) {
  if (!filename) return SetStatus(InvalidParameter);
  std::vector<BYTE> bytes;
  // Any non-Ok encoding status returns before the file is opened, so no file is created.
  if (Status s = SaveToMemory(bytes, clsid, params)) return s;
  std::string path = detail::PathFromWide(filename);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return SetStatus(Win32Error);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well, since buffered writes may fail only when they are flushed at close.
  ok = (std::fclose(f) == 0) && ok;
  return ok ? Ok : SetStatus(Win32Error);
}

// The low two bits of type count clockwise quarter turns. Bit 2 adds a horizontal mirror applied
// after the rotation.
Status Image::RotateFlip(RotateFlipType type) {
  if (type < 0 || type > 7) return SetStatus(InvalidParameter);
  if (!d_->valid) return SetStatus(InvalidParameter);
  // While any Graphics counts on this image it is refused, since the surface that Graphics may
  // draw on is destroyed below.
  if (*d_->graphicsCount > 0) return SetStatus(ObjectBusy);
  if (type == RotateNoneFlipNone) return Ok;
  const std::uint32_t* src = d_->Pixels();
  int w = d_->w, h = d_->h, rot = type & 3;
  bool flip = type & 4;
  // Odd quarter turns swap the dimensions; for example, 640x480 rotated once becomes 480x640.
  int nw = (rot & 1) ? h : w, nh = (rot & 1) ? w : h;
  std::vector<std::uint32_t> out(size_t(nw) * nh);
  for (int y = 0; y < nh; ++y)
    for (int x0 = 0; x0 < nw; ++x0) {
      int x = flip ? nw - 1 - x0 : x0, sx, sy;
      switch (rot) {
        // For a 3x2 source, destination (0,0) reads source (0,1), so the bottom-left pixel lands
        // top-left, as a clockwise turn requires.
        case 1: sx = y; sy = h - 1 - x; break;
        case 2: sx = w - 1 - x; sy = h - 1 - y; break;
        case 3: sx = w - 1 - y; sy = x; break;
        default: sx = x; sy = y; break;
      }
      out[size_t(y) * nw + x0] = src[size_t(sy) * w + sx];
    }
  // The old surface has the old size and may point into the px being replaced. Surface() rebuilds
  // it on demand, and with no surface left nothing can be newer than px.
  if (d_->surface) cairo_surface_destroy(d_->surface);
  d_->surface = nullptr;
  d_->sync = Data::Same;
  d_->px = std::move(out);
  d_->w = nw;
  d_->h = nh;
  return Ok;
}

UINT Image::GetPropertyItemSize(PROPID id) {
  for (auto& [item, bytes] : d_->props)
    if (item.id == id) return UINT(sizeof(PropertyItem) + bytes.size());
  SetStatus(PropertyNotFound);
  return 0;
}
Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) {
  if (!buffer) return SetStatus(InvalidParameter);
  for (auto& [item, bytes] : d_->props)
    if (item.id == id) {
      if (size < sizeof(PropertyItem) + bytes.size()) return SetStatus(InvalidParameter);
      *buffer = item;
      // The value is placed right after the struct inside the caller's buffer, so the result is
      // self-contained.
      buffer->value = reinterpret_cast<BYTE*>(buffer) + sizeof(PropertyItem);
      std::memcpy(buffer->value, bytes.data(), bytes.size());
      return Ok;
    }
  return SetStatus(PropertyNotFound);
}

// ---- Bitmap ------------------------------------------------------------------------------------

Bitmap::Bitmap() = default;
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  // The status is set, but Allocate still builds the bitmap using its 32bppARGB fallback.
  if (!Supported(format)) SetStatus(InvalidParameter);
  // A non-positive size reports InvalidParameter; a size over the pixel limit reports OutOfMemory.
  if (!d_->Allocate(width, height, format)) SetStatus(width <= 0 || height <= 0 ? InvalidParameter : OutOfMemory);
}
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, const BYTE* scan0) {
  if (!Supported(format)) {
    SetStatus(InvalidParameter);
    return;
  }
  if (!d_->Allocate(width, height, format)) {
    SetStatus(width <= 0 || height <= 0 ? InvalidParameter : OutOfMemory);
    return;
  }
  // With a null scan0 the bitmap keeps Allocate's initial pixels.
  if (!scan0) return;
  int bpp = format == PixelFormat24bppRGB ? 3 : 4;
  // Row y starts at scan0 + y*stride, so a negative stride walks the rows backwards. Its magnitude
  // must still cover width*bpp.
  if (std::abs(stride) < width * bpp) {
    d_->Allocate(0, 0, format);
    SetStatus(InvalidParameter);
    return;
  }
  for (int y = 0; y < height; ++y) {
    const BYTE* row = scan0 + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t c;
      // 24bpp rows hold bytes in B, G, R order and are rebuilt as opaque 0xFFRRGGBB.
      if (bpp == 3) c = 0xFF000000u | (std::uint32_t(row[x * 3 + 2]) << 16) | (std::uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
      else std::memcpy(&c, row + x * 4, 4);
      // The round trip normalises input: for 32bppRGB any byte in the alpha position is stored as
      // 0xFF, while ARGB values pass through unchanged.
      d_->px[size_t(y) * width + x] = FromStraight(ToStraight(c, format), format);
    }
  }
}
Bitmap::Bitmap(const char16_t* filename, bool) {
  std::vector<BYTE> bytes;
  if (Status s = ReadFile(filename, bytes)) {
    SetStatus(s);
    return;
  }
  // The icm flag is ignored. Read failures become the status; otherwise Decode fills the pixel
  // data.
  SetStatus(detail::Decode(bytes.data(), bytes.size(), d_.get()));
}
Bitmap* Bitmap::FromFile(const char16_t* filename, bool icm) { return new Bitmap(filename, icm); }
Bitmap* Bitmap::FromMemory(const void* data, std::size_t size) {
  auto* b = new Bitmap();
  if (!data || size == 0) b->SetStatus(InvalidParameter);
  else b->SetStatus(detail::Decode(static_cast<const BYTE*>(data), size, b->d_.get()));
  return b;
}
Bitmap* Bitmap::Clone(const RectF& r, PixelFormat format) const {
  // Coordinates round half up: 1.5 becomes 2 and -0.5 becomes 0.
  return Clone(INT(std::floor(r.X + 0.5f)), INT(std::floor(r.Y + 0.5f)), INT(std::floor(r.Width + 0.5f)),
               INT(std::floor(r.Height + 0.5f)), format);
}
Bitmap* Bitmap::Clone(const Rect& r, PixelFormat format) const { return Clone(r.X, r.Y, r.Width, r.Height, format); }
Bitmap* Bitmap::Clone(INT x, INT y, INT w, INT h, PixelFormat format) const {
  Data* s = d_.get();
  // Writing x > w_src - w instead of x + w > w_src keeps the bounds check from overflowing. Unlike
  // Image::Clone, bad arguments give nullptr.
  if (!s->valid || !Supported(format) || x < 0 || y < 0 || w <= 0 || h <= 0 || x > s->w - w || y > s->h - h) {
    SetStatus(InvalidParameter);
    return nullptr;
  }
  auto* b = new Bitmap();
  b->d_->Allocate(w, h, format);
  const std::uint32_t* p = s->Pixels();
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      b->d_->px[size_t(j) * w + i] = Convert(p[size_t(y + j) * s->w + x + i], s->format, format);
  return b;
}
Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!color || !d_->valid || x < 0 || y < 0 || x >= d_->w || y >= d_->h) return SetStatus(InvalidParameter);
  *color = Color(ToStraight(d_->Pixels()[size_t(y) * d_->w + x], d_->format));
  return Ok;
}
Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!d_->valid || x < 0 || y < 0 || x >= d_->w || y >= d_->h) return SetStatus(InvalidParameter);
  // Pixels() syncs any surface drawing back first, so this single write is not lost. PixelsChanged
  // then marks px as the newer side.
  d_->Pixels()[size_t(y) * d_->w + x] = FromStraight(color.GetValue(), d_->format);
  d_->PixelsChanged();
  return Ok;
}
// The rectangle is copied into a buffer in the requested format, and no pointer into px is handed
// out. Edits reach the image only in UnlockBits.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!data || !d_->valid || !Supported(format) || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
    return SetStatus(InvalidParameter);
  Rect r = rect ? *rect : Rect(0, 0, d_->w, d_->h);
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > d_->w - r.Width || r.Y > d_->h - r.Height)
    return SetStatus(InvalidParameter);
  auto* rec = new LockRecord{r, flags, format, {}};
  int bpp = format == PixelFormat24bppRGB ? 3 : 4;
  // An owned buffer's stride is rounded up to a multiple of 4; for example, 5 pixels at 24bpp need
  // 15 bytes and get 16.
  INT stride = (r.Width * bpp + 3) & ~3;
  BYTE* base;
  // With a caller buffer, its Scan0 and Stride are used as given and rec->buffer stays empty.
  if (flags & ImageLockModeUserInputBuf) {
    if (!data->Scan0 || std::abs(data->Stride) < r.Width * bpp) {
      delete rec;
      return SetStatus(InvalidParameter);
    }
    base = static_cast<BYTE*>(data->Scan0);
    stride = data->Stride;
  } else {
    rec->buffer.assign(size_t(stride) * r.Height, 0);
    base = rec->buffer.data();
  }
  // Write-only locks skip this copy, so an owned buffer starts zeroed.
  if (flags & ImageLockModeRead) {
    const std::uint32_t* p = d_->Pixels();
    for (int y = 0; y < r.Height; ++y) {
      BYTE* row = base + std::ptrdiff_t(y) * stride;
      for (int x = 0; x < r.Width; ++x) {
        std::uint32_t c = Convert(p[size_t(r.Y + y) * d_->w + r.X + x], d_->format, format);
        if (bpp == 3) {
          row[x * 3] = BYTE(c);
          row[x * 3 + 1] = BYTE(c >> 8);
          row[x * 3 + 2] = BYTE(c >> 16);
        } else {
          std::memcpy(row + x * 4, &c, 4);
        }
      }
    }
  }
  data->Width = UINT(r.Width);
  data->Height = UINT(r.Height);
  data->Stride = stride;
  data->PixelFormat = format;
  data->Scan0 = base;
  // Reserved carries the LockRecord, which only UnlockBits frees, so each successful lock needs
  // one matching unlock.
  data->Reserved = rec;
  return Ok;
}
Status Bitmap::UnlockBits(BitmapData* data) {
  if (!data || !data->Reserved) return SetStatus(InvalidParameter);
  auto* rec = static_cast<LockRecord*>(data->Reserved);
  // Only write locks copy back. The record is freed either way, and clearing Reserved makes a
  // repeated unlock of the same data return InvalidParameter.
  if ((rec->flags & ImageLockModeWrite) && d_->valid) {
    std::uint32_t* p = d_->Pixels();
    int bpp = rec->format == PixelFormat24bppRGB ? 3 : 4;
    const Rect& r = rec->rect;
    for (int y = 0; y < r.Height; ++y) {
      // Rows are read through data->Scan0 and data->Stride, so the caller must leave these as
      // LockBits set them.
      const BYTE* row = static_cast<const BYTE*>(data->Scan0) + std::ptrdiff_t(y) * data->Stride;
      for (int x = 0; x < r.Width; ++x) {
        std::uint32_t c;
        if (bpp == 3) c = 0xFF000000u | (std::uint32_t(row[x * 3 + 2]) << 16) | (std::uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
        else std::memcpy(&c, row + x * 4, 4);
        p[size_t(r.Y + y) * d_->w + r.X + x] = Convert(c, rec->format, d_->format);
      }
    }
    d_->PixelsChanged();
  }
  delete rec;
  data->Reserved = nullptr;
  return Ok;
}

// ---- Cached bitmaps and image attributes -------------------------------------------------------

CachedBitmap::CachedBitmap(Bitmap* bitmap, Graphics* graphics) {
  if (!bitmap || !graphics || !DrawAccess::D(*bitmap)->valid) {
    SetStatus(InvalidParameter);
    return;
  }
  // The cache is a full-size copy converted once to 32bppPARGB; plat::UpdateCachedBitmap keeps it
  // current.
  copy_.reset(bitmap->Clone(0, 0, INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), PixelFormat32bppPARGB));
}
CachedBitmap::~CachedBitmap() = default;

Status ImageAttributes::SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags, ColorAdjustType type) {
  // The flags argument is ignored and the adjust type is only range-checked. One matrix serves
  // every type, and ClearColorMatrix clears it for all of them.
  if (!m || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return SetStatus(InvalidParameter);
  matrix_ = *m;
  hasMatrix_ = true;
  return Ok;
}
Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
  hasMatrix_ = false;
  return Ok;
}

// ---- Encoders ----------------------------------------------------------------------------------

namespace {
// Each codec's class id differs only by `last` added to the first field; for example,
// EncoderClsid(5) has first field 0x557CF405.
constexpr GUID EncoderClsid(std::uint32_t last) {
  return GUID{0x557CF400u + last, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
constexpr GUID FormatId(std::uint32_t d1) { return GUID{d1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}; }
const ImageCodecInfo kEncoders[5] = {
    {EncoderClsid(0), FormatId(0xB96B3CAB), u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 7, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(1), FormatId(0xB96B3CAE), u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", 7, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(2), FormatId(0xB96B3CB0), u"Built-in GIF Codec", nullptr, u"GIF", u"*.GIF", u"image/gif", 7, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(5), FormatId(0xB96B3CB1), u"Built-in TIFF Codec", nullptr, u"TIFF", u"*.TIF;*.TIFF", u"image/tiff", 7, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(6), FormatId(0xB96B3CAF), u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png", 7, 1, 0, 0, nullptr, nullptr},
};
}  // namespace

const GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

Status GetImageEncodersSize(UINT* num, UINT* size) {
  if (!num || !size) return InvalidParameter;
  *num = 5;
  *size = UINT(sizeof kEncoders);
  return Ok;
}
Status GetImageEncoders(UINT num, UINT size, ImageCodecInfo* encoders) {
  if (!encoders || num < 5 || size < sizeof kEncoders) return GenericError;
  // The copy is shallow, but every string pointer refers to a static literal, so the copies stay
  // usable for the life of the program.
  std::copy(kEncoders, kEncoders + 5, encoders);
  return Ok;
}

}  // namespace Gdiplus

// Returns the synced pixel array in the bitmap's stored format.
const std::uint32_t* plat::BitmapBits(Gdiplus::Bitmap& bitmap) { return Gdiplus::DrawAccess::D(bitmap)->Pixels(); }

// Clears the copy and returns false on invalid input. It reclones when size or format no longer
// match, for example after the source changes from 100x100 to 200x100. Otherwise it converts the
// pixels into the existing copy.
bool plat::UpdateCachedBitmap(Gdiplus::CachedBitmap& cached, Gdiplus::Bitmap* bitmap, Gdiplus::Graphics* graphics) {
  using namespace Gdiplus;
  std::unique_ptr<Bitmap>& copy = DrawAccess::CachedCopyPtr(cached);
  Image::Data* from = bitmap ? DrawAccess::D(*bitmap) : nullptr;
  Image::Data* to = copy ? DrawAccess::D(*copy) : nullptr;
  if (!from || !graphics || !from->valid) {
    copy.reset();
    return false;
  }
  if (!to || !to->valid || to->w != from->w || to->h != from->h || to->format != PixelFormat32bppPARGB) {
    copy.reset(bitmap->Clone(0, 0, INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), PixelFormat32bppPARGB));
    return copy != nullptr;
  }
  const std::uint32_t* p = from->Pixels();
  std::uint32_t* q = to->Pixels();
  const size_t n = size_t(from->w) * from->h;
  for (size_t i = 0; i < n; ++i) q[i] = Convert(p[i], from->format, PixelFormat32bppPARGB);
  // Marks the copy's pixels as newer so that its cairo surface is refilled before the next draw.
  to->PixelsChanged();
  return true;
}
