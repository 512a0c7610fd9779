// PNG files through the drawing layer's image encoders.
#include "png.h"

#include "platform/draw_util.h"
#include "platform/gdiplus.h"

namespace qxhost {

// Rejects an empty picture, or a pixel count other than width times height, so the bitmap never
// reads past the vector.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, std::string& error) {
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
    error = "no picture to write to " + path;
    return false;
  }
  // Rows lie width * 4 bytes apart with no padding, and the premultiplied format matches the ARGB
  // the callers hand in.
  Gdiplus::Bitmap picture(width, height, width * 4, Gdiplus::PixelFormat32bppPARGB,
                          reinterpret_cast<const Gdiplus::BYTE*>(pixels.data()));
  Gdiplus::UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<Gdiplus::ImageCodecInfo> codecs(count);
  // The encoder list is asked for twice: first its count and byte size, then its contents.
  if (count > 0 && Gdiplus::GetImageEncoders(count, size, codecs.data()) == Gdiplus::Ok) {
    for (const auto& c : codecs)
      if (std::u16string(c.MimeType) == u"image/png") {
        // Only the first PNG encoder is tried; a failed save goes to the error.
        if (picture.Save(plat::Utf8ToUtf16(path).c_str(), &c.Clsid) == Gdiplus::Ok) return true;
        break;
      }
  }
  error = "cannot write " + path;
  return false;
}

}  // namespace qxhost
