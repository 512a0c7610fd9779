#pragma once
// The shared picture of a bitmap store (CPXBitmap): one picture kept as two GDI+ bitmaps, the
// source image (what is written as PNG when the store is saved) and the draw image (a
// premultiplied copy that Bitmap outputs hand out and front panels draw), with the path it came
// from, its size and the reference count that only the store changes. Also the pixel comparison
// the store uses to share equal pictures, and the encoder lookup by MIME type.
//
// Pictures are made and used on the UI thread (and by loading, which runs there too).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdiplus.h"
#include "platform/win_types.h"

// Pixel equality: the same width and height and the same premultiplied 32-bit pixels, byte for
// byte (transparent pixels of any colour compare equal, a transparent pixel never equals an opaque
// one). Sizes are compared first, so pictures of another size cost no pixel work. Null or
// unreadable bitmaps are equal to nothing.
bool BitmapsEqual(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b);

// The position of the first GDI+ encoder whose MIME type equals the given one exactly (case
// counts), with its class id copied out; -1 when none matches.
int GetEncoderClsid(const char16_t* mimeType, Gdiplus::CLSID* clsid);

class CBitmapStore;

class CPXBitmap {
 public:
  // A picture-less bitmap: no images, width and height 0.
  CPXBitmap() = default;
  // Takes the image as its draw image; size from it, empty path, no source image (the maker sets
  // one).
  explicit CPXBitmap(Gdiplus::Bitmap* drawImage);
  // Stores the path (a stored path: backslashes allowed) and loads it (LoadFile).
  explicit CPXBitmap(const std::string& path);
  ~CPXBitmap() = default;
  CPXBitmap(const CPXBitmap&) = delete;
  CPXBitmap& operator=(const CPXBitmap&) = delete;

  // From PNG (or any other image) bytes: the decoded picture as source image, a premultiplied
  // copy as draw image. Bytes that do not decode give a picture-less bitmap.
  static std::unique_ptr<CPXBitmap> FromPng(const uint8_t* data, size_t size);
  // From a GDI bitmap handle (a clipboard paste): the converted picture as draw image, a
  // premultiplied copy as source image. A dead handle gives a picture-less bitmap.
  static std::unique_ptr<CPXBitmap> FromGdiBitmap(HBITMAP bitmap);

  // Reads the picture of the path: turned as its EXIF orientation says, re-read from its own PNG
  // encoding as the source image, copied premultiplied as the draw image. An empty path does
  // nothing; a file that cannot be read leaves width and height 0 and no draw image.
  void LoadFile();
  // Both have a draw image and BitmapsEqual holds for them.
  bool IsEqual(const CPXBitmap& other) const;

  const std::string& GetPath() const { return m_path; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetRefCount() const { return m_refCount; }
  Gdiplus::Bitmap* GetSourceImage() const { return m_sourceImage.get(); }
  Gdiplus::Bitmap* GetDrawImage() const { return m_drawImage.get(); }
  void SetSourceImage(std::unique_ptr<Gdiplus::Bitmap> image) { m_sourceImage = std::move(image); }
  void SetDrawImage(std::unique_ptr<Gdiplus::Bitmap> image) { m_drawImage = std::move(image); }

 private:
  friend class CBitmapStore;  // the only writer of the reference count

  std::string m_path;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_refCount = 0;
  std::unique_ptr<Gdiplus::Bitmap> m_sourceImage;
  std::unique_ptr<Gdiplus::Bitmap> m_drawImage;
};

// A premultiplied (PixelFormat32bppPARGB) copy of the whole picture; null when it has no pixels.
std::unique_ptr<Gdiplus::Bitmap> CopyPremultiplied(Gdiplus::Bitmap& image);
