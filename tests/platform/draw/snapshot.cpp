/*
 * Compares a drawn bitmap with the PNG fixture of the same name in QX_DRAW_FIXTURES. It returns an
 * empty string on a match, or a short reason when the fixture is missing, the size differs, or too
 * many pixels differ. On any mismatch the drawn bitmap is saved beside the fixture as
 * name.actual.png.
 */
#include "snapshot.h"

#include "platform/draw_util.h"

#include <cstdlib>
#include <memory>

namespace drawtest {
using namespace Gdiplus;

namespace {
// Searches the installed encoders for the one whose MIME type is image/png and returns its CLSID,
// or a value-initialised CLSID if none matches.
CLSID PngClsid() {
  UINT n = 0, size = 0;
  GetImageEncodersSize(&n, &size);
  std::vector<ImageCodecInfo> list(n);
  GetImageEncoders(n, size, list.data());
  for (auto& e : list)
    if (std::u16string(e.MimeType) == u"image/png") return e.Clsid;
  return {};
}
}  // namespace

// A pixel is bad when any one of its four channels differs by more than tolerance; the result
// fails only when more than maxBadPixels pixels are bad.
std::string CompareSnapshot(Bitmap& bitmap, const std::string& name, int tolerance, int maxBadPixels) {
  std::string dir = QX_DRAW_FIXTURES;
  std::u16string expectedPath = plat::Utf8ToUtf16(dir + "/" + name + ".png");
  std::u16string actualPath = plat::Utf8ToUtf16(dir + "/" + name + ".actual.png");
  CLSID png = PngClsid();
  std::unique_ptr<Bitmap> expected(Bitmap::FromFile(expectedPath.c_str()));
  std::string why;
  if (expected->GetLastStatus() != Ok) {
    why = "no snapshot " + name + ".png";
  } else if (expected->GetWidth() != bitmap.GetWidth() || expected->GetHeight() != bitmap.GetHeight()) {
    why = "size differs";
  } else {
    int bad = 0, worst = 0;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
      for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
        Color a, e;
        bitmap.GetPixel(INT(x), INT(y), &a);
        expected->GetPixel(INT(x), INT(y), &e);
        int d = 0;
        // d is the largest difference over alpha, red, green and blue, so one channel off by 50
        // makes d 50 however close the others are.
        for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((a.GetValue() >> s) & 255) - int((e.GetValue() >> s) & 255)));
        worst = std::max(worst, d);
        if (d > tolerance) ++bad;
      }
    if (bad > maxBadPixels) why = std::to_string(bad) + " pixels differ (worst by " + std::to_string(worst) + ")";
  }
  // Only a failing comparison writes the .actual.png, so a passing run leaves the fixture
  // directory as it was.
  if (!why.empty()) bitmap.Save(actualPath.c_str(), &png);
  return why;
}

}  // namespace drawtest
