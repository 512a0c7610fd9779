// Image codecs, bitmap formats, EXIF orientation, and decoding bad input.
#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <memory>

using namespace Gdiplus;

namespace {

CLSID EncoderFor(const std::u16string& mime) {
  UINT n = 0, size = 0;
  EXPECT_EQ(GetImageEncodersSize(&n, &size), Ok);
  std::vector<ImageCodecInfo> list(n);
  EXPECT_EQ(GetImageEncoders(n, size, list.data()), Ok);
  for (auto& e : list)
    if (mime == e.MimeType) return e.Clsid;
  ADD_FAILURE() << "no encoder";
  return {};
}

ARGB Sample(int x, int y, bool alpha, bool binaryAlpha) {
  BYTE a = 255;
  if (alpha) a = BYTE(binaryAlpha ? ((x + y) % 3 == 0 ? 0 : 255) : 40 + 30 * x);
  if (a == 0) return 0;  // fully transparent pixels carry no colour
  return Color::MakeARGB(a, BYTE(x * 36), BYTE(y * 50), BYTE(128 + x * 10 - y * 10));
}

std::unique_ptr<Bitmap> MakeSample(bool alpha, bool binaryAlpha) {
  auto b = std::make_unique<Bitmap>(7, 5, PixelFormat32bppARGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) b->SetPixel(x, y, Color(Sample(x, y, alpha, binaryAlpha)));
  return b;
}

TEST(DrawCodecs, EveryFormatRoundTripsASevenByFiveImage) {
  struct Case {
    const char16_t* mime;
    bool alpha, binaryAlpha;
    int tolerance;
  } cases[] = {
      {u"image/png", true, false, 0}, {u"image/tiff", true, false, 0}, {u"image/gif", true, true, 0},
      {u"image/bmp", false, false, 0}, {u"image/jpeg", false, false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.mime, -1));
    auto src = MakeSample(c.alpha, c.binaryAlpha);
    std::vector<BYTE> bytes;
    CLSID clsid = EncoderFor(c.mime);
    ASSERT_EQ(src->SaveToMemory(bytes, &clsid), Ok);
    std::unique_ptr<Bitmap> back(Bitmap::FromMemory(bytes.data(), bytes.size()));
    ASSERT_EQ(back->GetLastStatus(), Ok);
    ASSERT_EQ(back->GetWidth(), 7u);
    ASSERT_EQ(back->GetHeight(), 5u);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        Color got;
        back->GetPixel(x, y, &got);
        ARGB want = Sample(x, y, c.alpha, c.binaryAlpha);
        for (int s = 0; s < 32; s += 8)
          ASSERT_NEAR(int((got.GetValue() >> s) & 255), int((want >> s) & 255), c.tolerance) << x << "," << y;
      }
  }
}

TEST(DrawCodecs, FilesEncodersAndFailures) {
  auto dir = std::filesystem::temp_directory_path() / ("qx_draw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = plat::Utf8ToUtf16((dir / "a.png").string());
  auto src = MakeSample(true, false);
  CLSID png = EncoderFor(u"image/png");
  ASSERT_EQ(src->Save(path.c_str(), &png), Ok);
  Bitmap loaded(path.c_str());
  EXPECT_EQ(loaded.GetLastStatus(), Ok);
  EXPECT_EQ(loaded.GetWidth(), 7u);
  std::filesystem::remove_all(dir);

  Bitmap missing(path.c_str());
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  EXPECT_EQ(missing.GetWidth(), 0u);

  CLSID bogus{1, 2, 3, {4}};
  std::vector<BYTE> out;
  EXPECT_NE(src->SaveToMemory(out, &bogus), Ok);

  // A truncated PNG fails with a status, and so does text that is no image.
  std::vector<BYTE> bytes;
  src->SaveToMemory(bytes, &png);
  for (size_t cut : {bytes.size() / 2, size_t(40), size_t(8)}) {
    std::unique_ptr<Bitmap> t(Bitmap::FromMemory(bytes.data(), cut));
    EXPECT_NE(t->GetLastStatus(), Ok) << cut;
    EXPECT_EQ(t->GetWidth(), 0u);
  }
  const char text[] = "not an image at all";
  std::unique_ptr<Bitmap> junk(Bitmap::FromMemory(text, sizeof text));
  EXPECT_EQ(junk->GetLastStatus(), UnknownImageFormat);
}

// Adds an EXIF block (little-endian TIFF header, IFD0 with one Orientation entry) after SOI.
std::vector<BYTE> WithExifOrientation(const std::vector<BYTE>& jpeg, int orientation) {
  std::vector<BYTE> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, BYTE(orientation), 0, 0, 0, 0, 0, 0, 0};
  size_t len = exif.size() + 2;
  std::vector<BYTE> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, BYTE(len >> 8), BYTE(len)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(DrawCodecs, JpegWithExifOrientationSixComesOutTurned) {
  Bitmap src(7, 5, PixelFormat24bppRGB);
  Graphics g(&src);
  g.Clear(Color::White);
  SolidBrush black(Color::Black);
  g.FillRectangle(&black, 0.0f, 0.0f, 2.0f, 2.0f);  // dark top-left corner
  std::vector<BYTE> jpeg;
  CLSID clsid = EncoderFor(u"image/jpeg");
  std::uint32_t quality = 95;
  EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
  ASSERT_EQ(src.SaveToMemory(jpeg, &clsid, &params), Ok);
  auto bytes = WithExifOrientation(jpeg, 6);
  std::unique_ptr<Bitmap> b(Bitmap::FromMemory(bytes.data(), bytes.size()));
  ASSERT_EQ(b->GetLastStatus(), Ok);
  UINT size = b->GetPropertyItemSize(PropertyTagOrientation);
  ASSERT_GT(size, sizeof(PropertyItem));
  std::vector<BYTE> buf(size);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  ASSERT_EQ(b->GetPropertyItem(PropertyTagOrientation, size, item), Ok);
  EXPECT_EQ(item->type, PropertyTagTypeShort);
  ASSERT_EQ(*static_cast<BYTE*>(item->value), 6);
  ASSERT_EQ(b->RotateFlip(Rotate90FlipNone), Ok);  // what orientation 6 asks for
  EXPECT_EQ(b->GetWidth(), 5u);
  EXPECT_EQ(b->GetHeight(), 7u);
  Color c;
  b->GetPixel(4, 0, &c);  // the dark corner is now at the top right
  EXPECT_LT(c.GetR(), 80);
  b->GetPixel(0, 0, &c);
  EXPECT_GT(c.GetR(), 180);
  EXPECT_EQ(std::unique_ptr<Bitmap>(Bitmap::FromMemory(jpeg.data(), jpeg.size()))->GetPropertyItemSize(PropertyTagOrientation), 0u);
}

TEST(DrawCodecs, RotateFlipCloneAndLockBits) {
  // 3 x 2 with distinct pixels: value = 10 * y + x.
  Bitmap b(3, 2, PixelFormat32bppARGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixel(x, y, Color(ARGB(0xFF000000u | (10 * y + x))));
  struct Case {
    RotateFlipType type;
    int w, h;
    int topRow[3];  // first row afterwards
  } cases[] = {
      {Rotate90FlipNone, 2, 3, {10, 0}},  {Rotate180FlipNone, 3, 2, {12, 11, 10}}, {Rotate270FlipNone, 2, 3, {2, 12}},
      {RotateNoneFlipX, 3, 2, {2, 1, 0}}, {Rotate90FlipX, 2, 3, {0, 10}},          {Rotate180FlipX, 3, 2, {10, 11, 12}},
      {Rotate270FlipX, 2, 3, {12, 2}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Bitmap> t(b.Clone(0, 0, 3, 2, PixelFormat32bppARGB));
    ASSERT_EQ(t->RotateFlip(c.type), Ok);
    ASSERT_EQ(int(t->GetWidth()), c.w) << c.type;
    ASSERT_EQ(int(t->GetHeight()), c.h) << c.type;
    for (int x = 0; x < c.w; ++x) {
      Color px;
      t->GetPixel(x, 0, &px);
      EXPECT_EQ(int(px.GetValue() & 0xFF), c.topRow[x]) << c.type << " x=" << x;
    }
  }
  std::unique_ptr<Bitmap> part(b.Clone(Rect(1, 1, 2, 1), PixelFormat32bppPARGB));
  ASSERT_TRUE(part);
  Color px;
  part->GetPixel(1, 0, &px);
  EXPECT_EQ(px.GetValue(), 0xFF00000Cu);
  EXPECT_EQ(b.Clone(2, 1, 2, 1, PixelFormat32bppARGB), nullptr);  // outside the bitmap
  EXPECT_EQ(b.GetPixel(3, 0, &px), InvalidParameter);

  BitmapData data;
  Rect r(0, 0, 3, 2);
  ASSERT_EQ(b.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data), Ok);
  static_cast<std::uint32_t*>(data.Scan0)[1] = 0x80400000u;  // premultiplied half-transparent red
  ASSERT_EQ(b.UnlockBits(&data), Ok);
  b.GetPixel(1, 0, &px);
  EXPECT_EQ(px.GetValue(), 0x80800000u);
  EXPECT_EQ(Bitmap(0, 5).GetLastStatus(), InvalidParameter);
  EXPECT_EQ(Bitmap(1 << 15, 1 << 15).GetLastStatus(), OutOfMemory);
}

// Corrupt files end in a failure status: flipped bytes and cut tails of every format.
TEST(DrawCodecs, CorruptInputFailsCleanly) {
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const char16_t* mime : {u"image/png", u"image/jpeg", u"image/gif", u"image/tiff", u"image/bmp"}) {
    auto src = MakeSample(true, true);
    std::vector<BYTE> good;
    CLSID clsid = EncoderFor(mime);
    ASSERT_EQ(src->SaveToMemory(good, &clsid), Ok);
    for (int i = 0; i < 150; ++i) {
      std::vector<BYTE> bad = good;
      int flips = 1 + int(next() % 4);
      for (int k = 0; k < flips; ++k) bad[4 + next() % (bad.size() - 4)] ^= BYTE(1 + next() % 255);
      if (i % 3 == 0) bad.resize(4 + next() % (bad.size() - 4));
      std::unique_ptr<Bitmap> b(Bitmap::FromMemory(bad.data(), bad.size()));
      Status st = b->GetLastStatus();
      if (st == Ok) {
        EXPECT_GT(b->GetWidth(), 0u);
        EXPECT_LE(b->GetWidth() * b->GetHeight(), 1u << 26);
      } else {
        EXPECT_EQ(b->GetWidth(), 0u);
      }
    }
  }
}

}  // namespace
