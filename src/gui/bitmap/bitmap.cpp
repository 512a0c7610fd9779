// CPXBitmap: making a shared picture from a file, PNG bytes or a GDI bitmap; pixel equality and the
// encoder lookup.
#include "gui/bitmap.h"

#include <cstring>
#include <vector>

#include "platform/ansi.h"
#include "platform/clipboard.h"
#include "platform/draw_util.h"
#include "platform/host_path.h"

using Gdiplus::Bitmap;

namespace {

// The EXIF orientation values and the turn each asks for (1 and unknown values: none).
Gdiplus::RotateFlipType TurnForOrientation(int orientation) {
  // Values 2 to 8 map to a flip, a turn or both; 1, 0 and any other value leave the picture as it
  // is.
  switch (orientation) {
    case 2: return Gdiplus::RotateNoneFlipX;
    case 3: return Gdiplus::Rotate180FlipNone;
    case 4: return Gdiplus::Rotate180FlipX;
    case 5: return Gdiplus::Rotate90FlipX;
    case 6: return Gdiplus::Rotate90FlipNone;
    case 7: return Gdiplus::Rotate270FlipX;
    case 8: return Gdiplus::Rotate270FlipNone;
    default: return Gdiplus::RotateNoneFlipNone;
  }
}

// The first byte of the picture's EXIF orientation property; 0 without one.
int OrientationOf(Bitmap& image) {
  // A size no larger than the bare PropertyItem header means there are no value bytes; reading the
  // status clears the one left by the lookup, so later calls do not see it as an error.
  const Gdiplus::UINT size = image.GetPropertyItemSize(Gdiplus::PropertyTagOrientation);
  if (size <= sizeof(Gdiplus::PropertyItem)) {
    image.GetLastStatus();  // no property is not a failure of the picture
    return 0;
  }
  // The buffer holds the header followed by the value, and only the first value byte is returned.
  std::vector<uint8_t> buffer(size);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
  if (image.GetPropertyItem(Gdiplus::PropertyTagOrientation, size, item) != Gdiplus::Ok || item->length == 0) return 0;
  return *static_cast<const uint8_t*>(item->value);
}

// The picture's 32-bit premultiplied pixels, in place when it is stored that way, else from a copy.
class PremultipliedPixels {
 public:
  // An empty picture leaves Pixels null. A picture already stored as 32-bit premultiplied is read
  // in place; otherwise a converted copy is made and kept in m_copy, since the pixel pointer
  // points into it.
  explicit PremultipliedPixels(Bitmap& image) {
    if (image.GetWidth() == 0 || image.GetHeight() == 0) return;
    if (image.GetPixelFormat() == Gdiplus::PixelFormat32bppPARGB) {
      m_pixels = plat::BitmapBits(image);
    } else if ((m_copy = CopyPremultiplied(image))) {
      m_pixels = plat::BitmapBits(*m_copy);
    }
  }
  const uint32_t* Pixels() const { return m_pixels; }

 private:
  std::unique_ptr<Bitmap> m_copy;
  const uint32_t* m_pixels = nullptr;
};

}  // namespace

std::unique_ptr<Bitmap> CopyPremultiplied(Bitmap& image) {
  const auto w = static_cast<Gdiplus::INT>(image.GetWidth());
  const auto h = static_cast<Gdiplus::INT>(image.GetHeight());
  if (w <= 0 || h <= 0) return nullptr;
  // A clone whose width reads 0 is treated as a failure and gives null.
  std::unique_ptr<Bitmap> copy(image.Clone(0, 0, w, h, Gdiplus::PixelFormat32bppPARGB));
  if (copy && copy->GetWidth() == 0) copy.reset();
  return copy;
}

// Null pointers, different sizes or an empty picture give false, and the same pointer gives true
// without reading pixels. Both sides are read as premultiplied pixels, so pictures stored in
// different formats still compare; a 10 by 10 picture compares 400 bytes.
bool BitmapsEqual(Bitmap* a, Bitmap* b) {
  if (!a || !b) return false;
  const Gdiplus::UINT w = a->GetWidth();
  const Gdiplus::UINT h = a->GetHeight();
  if (w != b->GetWidth() || h != b->GetHeight() || w == 0 || h == 0) return false;
  if (a == b) return true;
  PremultipliedPixels pa(*a);
  PremultipliedPixels pb(*b);
  if (!pa.Pixels() || !pb.Pixels()) return false;
  return std::memcmp(pa.Pixels(), pb.Pixels(), size_t(w) * h * 4) == 0;
}

int GetEncoderClsid(const char16_t* mimeType, Gdiplus::CLSID* clsid) {
  if (!mimeType || !clsid) return -1;
  Gdiplus::UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0) return -1;
  // The byte size also covers strings stored after the array, so the vector is rounded up to whole
  // ImageCodecInfo records plus one.
  std::vector<Gdiplus::ImageCodecInfo> encoders(size / sizeof(Gdiplus::ImageCodecInfo) + 1);
  if (Gdiplus::GetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok) return -1;
  const std::u16string wanted(mimeType);
  // The position of the first encoder with this MIME type is returned and its CLSID stored; -1
  // means there was no match or a query failed.
  for (Gdiplus::UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType && wanted == encoders[i].MimeType) {
      *clsid = encoders[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The object takes ownership of the given image and reads its size from it.
CPXBitmap::CPXBitmap(Bitmap* drawImage) : m_drawImage(drawImage) {
  if (m_drawImage) {
    m_width = static_cast<int32_t>(m_drawImage->GetWidth());
    m_height = static_cast<int32_t>(m_drawImage->GetHeight());
  }
}

CPXBitmap::CPXBitmap(const std::string& path) : m_path(path) { LoadFile(); }

// The decoded picture becomes the source image, and its premultiplied copy becomes the draw image.
std::unique_ptr<CPXBitmap> CPXBitmap::FromPng(const uint8_t* data, size_t size) {
  std::unique_ptr<Bitmap> decoded(Bitmap::FromMemory(data, size));
  auto bitmap = std::make_unique<CPXBitmap>();
  bitmap->m_width = static_cast<int32_t>(decoded->GetWidth());
  bitmap->m_height = static_cast<int32_t>(decoded->GetHeight());
  bitmap->m_drawImage = CopyPremultiplied(*decoded);
  bitmap->m_sourceImage = std::move(decoded);
  return bitmap;
}

// The converted picture becomes the draw image and its premultiplied copy the source image; a
// failed conversion gives an empty bitmap.
std::unique_ptr<CPXBitmap> CPXBitmap::FromGdiBitmap(HBITMAP handle) {
  std::unique_ptr<Bitmap> converted = plat::BitmapFromGdiBitmap(handle);
  if (!converted || converted->GetWidth() == 0) return std::make_unique<CPXBitmap>();
  std::unique_ptr<Bitmap> copy = CopyPremultiplied(*converted);
  auto bitmap = std::make_unique<CPXBitmap>(converted.release());
  bitmap->m_sourceImage = std::move(copy);
  return bitmap;
}

// The picture is turned to match its orientation tag before its size is read, so a 90-degree turn
// swaps width and height. It is then saved as PNG in memory and read back as the source image,
// with the premultiplied draw image copied from that. The PNG buffer stays empty when the width is
// zero, no PNG encoder is found, or saving fails.
void CPXBitmap::LoadFile() {
  if (m_path.empty()) return;
  m_drawImage.reset();
  const std::u16string wide = plat::Utf16FromAnsi(plat::ToHostPath(m_path));
  std::unique_ptr<Bitmap> file(Bitmap::FromFile(wide.c_str(), true));
  const Gdiplus::RotateFlipType turn = TurnForOrientation(OrientationOf(*file));
  if (turn != Gdiplus::RotateNoneFlipNone) file->RotateFlip(turn);
  m_width = static_cast<int32_t>(file->GetWidth());
  m_height = static_cast<int32_t>(file->GetHeight());
  // The source image is the turned picture as its own PNG encoding reads back.
  std::vector<Gdiplus::BYTE> png;
  Gdiplus::CLSID clsid;
  if (m_width > 0 && GetEncoderClsid(u"image/png", &clsid) >= 0 && file->SaveToMemory(png, &clsid) != Gdiplus::Ok) {
    png.clear();
  }
  m_sourceImage.reset(Bitmap::FromMemory(png.data(), png.size()));
  m_drawImage = CopyPremultiplied(*m_sourceImage);
}

bool CPXBitmap::IsEqual(const CPXBitmap& other) const {
  // A bitmap without a draw image equals nothing, not even another empty bitmap.
  if (!m_drawImage || !other.m_drawImage) return false;
  return BitmapsEqual(m_drawImage.get(), other.m_drawImage.get());
}
