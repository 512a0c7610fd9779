// CPXBitmap: pictures from files (EXIF orientation, stored paths, files that cannot be read), from
// PNG bytes, pixel equality and the encoder lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui/bitmap.h"
#include "png_bytes.h"
#include "user_world.h"

namespace {

using Gdiplus::Bitmap;
using Gdiplus::Color;

// Fills a straight-alpha 32-bit ARGB bitmap one SetPixel at a time, so every pixel holds exactly
// `fill` with no premultiplication applied.
std::unique_ptr<Bitmap> Picture(int w, int h, Gdiplus::ARGB fill) {
  auto b = std::make_unique<Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, Color(fill));
  return b;
}

// A quality of -1 passes no encoder parameters, so the encoder uses its own default. A quality of
// 0 or more is passed as a single EncoderQuality value. A failed lookup or save fails the test but
// still returns whatever `out` holds.
std::vector<uint8_t> Encoded(Bitmap& b, const char16_t* mime, int quality = -1) {
  Gdiplus::CLSID clsid;
  EXPECT_GE(GetEncoderClsid(mime, &clsid), 0);
  std::vector<uint8_t> out;
  // `params` points at `q`, so `q` must stay alive until SaveToMemory returns; the cast value of
  // -1 is never read.
  uint32_t q = static_cast<uint32_t>(quality);
  Gdiplus::EncoderParameters params{1, {{Gdiplus::EncoderQuality, 1, Gdiplus::EncoderParameterValueTypeLong, &q}}};
  EXPECT_EQ(b.SaveToMemory(out, &clsid, quality >= 0 ? &params : nullptr), Gdiplus::Ok);
  return out;
}

// A JPEG with an EXIF block (little-endian TIFF header, IFD0 with one Orientation entry) after SOI.
std::vector<uint8_t> WithOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                               0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
  // The APP1 length counts its own two bytes but not the FF E1 marker: 32 payload bytes give 34,
  // written high byte first.
  const size_t len = exif.size() + 2;
  // Only the two SOI bytes come before the new segment; the rest of the original stream follows
  // unchanged.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

class PictureFiles : public UserWorldTest {
 protected:
  // Creates any missing parent folders under the fixture's `m_root`, so nested names like
  // "pics/sub/a.png" work. Returns the host path as a string.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = std::filesystem::path(m_root) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
};

// Orientation 6 turns the picture clockwise, so the 7 x 5 source reads as 5 x 7 and its dark
// top-left corner lands at x = 4, y = 0. Quality 95 and the 80/180 thresholds leave room for JPEG
// blur. The test expects the source image turned as well: its top-left pixel, formerly the
// bottom-left, is bright.
TEST_F(PictureFiles, AJpegWithOrientationSixComesOutTurnedClockwise) {
  Bitmap src(7, 5, Gdiplus::PixelFormat24bppRGB);
  {
    Gdiplus::Graphics g(&src);
    g.Clear(Color(Color::White));
    Gdiplus::SolidBrush black(Color(Color::Black));
    g.FillRectangle(&black, 0.0f, 0.0f, 2.0f, 2.0f);  // dark top-left corner
  }
  CPXBitmap b(Write("turned.jpg", WithOrientation(Encoded(src, u"image/jpeg", 95), 6)));
  EXPECT_EQ(b.GetWidth(), 5);  // the file's stored height
  EXPECT_EQ(b.GetHeight(), 7);
  ASSERT_NE(b.GetDrawImage(), nullptr);
  EXPECT_EQ(b.GetDrawImage()->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  Color c;
  b.GetDrawImage()->GetPixel(4, 0, &c);  // the dark corner is now top right
  EXPECT_LT(c.GetR(), 80);
  b.GetSourceImage()->GetPixel(0, 0, &c);
  EXPECT_GT(c.GetR(), 180);
}

TEST_F(PictureFiles, StoredPathsMapToHostPathsAndUnreadableOnesGiveNoPicture) {
  Bitmap src(3, 2);
  // A half-transparent red that the source image must give back exactly, as straight ARGB.
  src.SetPixel(1, 1, Color(0x80FF0000));
  Write("pics/sub/a.png", Encoded(src, u"image/png"));
  std::filesystem::create_directories(std::filesystem::path(m_root) / "folder.png");
  Write("junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

  // The path uses backslashes, and GetPath must return it exactly as given.
  CPXBitmap stored(m_root + "\\pics\\sub\\a.png");
  EXPECT_EQ(stored.GetWidth(), 3);
  ASSERT_NE(stored.GetDrawImage(), nullptr);
  Color c;
  stored.GetSourceImage()->GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), 0x80FF0000u);
  EXPECT_EQ(stored.GetPath(), m_root + "\\pics\\sub\\a.png");

  // The cases are a missing file, a folder with an image name, bytes that are no image, and an
  // empty path. Each must give an empty picture rather than a failure.
  for (const std::string& path : {m_root + "/missing.png", m_root + "/folder.png", m_root + "/junk.png", std::string()}) {
    CPXBitmap none(path);
    EXPECT_EQ(none.GetWidth(), 0) << path;
    EXPECT_EQ(none.GetHeight(), 0) << path;
    EXPECT_EQ(none.GetDrawImage(), nullptr) << path;
    EXPECT_FALSE(none.IsEqual(none)) << path;  // a missing picture equals nothing, itself neither
  }
}

TEST(SharedBitmap, PngBytesGiveThePictureAndItsPremultipliedCopy) {
  const auto pixels = png_bytes::Pattern(3, 4, 0x102030);
  const auto png = png_bytes::Rgba(3, 4, pixels);
  // Pixel (2, 3) of a 3-wide picture is index 3 * 3 + 2 = 11. The pattern is opaque, so its
  // premultiplied value equals the straight one.
  auto b = CPXBitmap::FromPng(png.data(), png.size());
  EXPECT_EQ(b->GetWidth(), 3);
  EXPECT_EQ(b->GetHeight(), 4);
  EXPECT_TRUE(b->GetPath().empty());
  Color c;
  b->GetDrawImage()->GetPixel(2, 3, &c);
  EXPECT_EQ(c.GetValue(), pixels[11]);
  EXPECT_EQ(b->GetDrawImage()->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  // A flipped IDAT checksum and bytes without a PNG signature still return an object, just one
  // without pixels.
  for (const auto& bad : {png_bytes::Rgba(3, 4, pixels, true), std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}}) {
    auto none = CPXBitmap::FromPng(bad.data(), bad.size());
    EXPECT_EQ(none->GetWidth(), 0);
    EXPECT_EQ(none->GetDrawImage(), nullptr);
  }
}

// Comparison is on premultiplied pixels, so any fully transparent pixel counts as 0 whatever its
// colour. That makes withClear equal to clearRed but not to opaque white. Pictures with no pixels
// and null never compare equal.
TEST(SharedBitmap, EqualityComparesThePremultipliedPixelsExactly) {
  auto opaqueWhite = Picture(2, 2, 0xFFFFFFFF);
  auto sameAgain = Picture(2, 2, 0xFFFFFFFF);
  auto withClear = Picture(2, 2, 0xFFFFFFFF);
  withClear->SetPixel(1, 0, Color(0x00FFFFFF));
  auto clearRed = Picture(2, 2, 0xFFFFFFFF);
  clearRed->SetPixel(1, 0, Color(0x00FF0000));
  auto oneOff = Picture(2, 2, 0xFFFFFFFF);
  oneOff->SetPixel(1, 1, Color(0xFFFFFFFE));
  auto wider = Picture(3, 2, 0xFFFFFFFF);
  Bitmap premultiplied(2, 2, Gdiplus::PixelFormat32bppPARGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) premultiplied.SetPixel(x, y, Color(0xFFFFFFFF));
  Bitmap invalid(0, 0);

  const struct {
    const char* what;
    Bitmap* a;
    Bitmap* b;
    bool equal;
  } cases[] = {
      {"same pixels", opaqueWhite.get(), sameAgain.get(), true},
      {"same pixels in another format", opaqueWhite.get(), &premultiplied, true},
      {"transparent pixel against its opaque white twin", withClear.get(), opaqueWhite.get(), false},
      {"transparent pixels of other colours", withClear.get(), clearRed.get(), true},
      {"one pixel differs", oneOff.get(), opaqueWhite.get(), false},
      {"sizes differ", wider.get(), opaqueWhite.get(), false},
      {"no pixels", &invalid, &invalid, false},
      {"null", opaqueWhite.get(), nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BitmapsEqual(c.a, c.b), c.equal) << c.what;
  // CPXBitmap takes the raw pointer handed over by release().
  CPXBitmap a(CopyPremultiplied(*withClear).release());
  CPXBitmap b(CopyPremultiplied(*opaqueWhite).release());
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_TRUE(a.IsEqual(a));
}

TEST(SharedBitmap, EncodersAreFoundByTheirExactMimeType) {
  Gdiplus::CLSID clsid{};
  // The result is the encoder's position in the list, 4 for PNG and 1 for JPEG.
  EXPECT_EQ(GetEncoderClsid(u"image/png", &clsid), 4);
  Gdiplus::CLSID jpeg{};
  EXPECT_EQ(GetEncoderClsid(u"image/jpeg", &jpeg), 1);
  EXPECT_FALSE(clsid == jpeg);
  Gdiplus::CLSID untouched{};
  // Matching is case-sensitive. A miss returns -1 and leaves the CLSID untouched.
  EXPECT_EQ(GetEncoderClsid(u"IMAGE/PNG", &untouched), -1);
  EXPECT_EQ(GetEncoderClsid(u"image/webp", &untouched), -1);
  EXPECT_TRUE(untouched == Gdiplus::CLSID{});
}

}  // namespace
