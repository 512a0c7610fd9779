// Image codecs, bitmap formats, EXIF orientation, and decoding bad input.
#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace Gdiplus;

namespace {

// This asks for the count and the byte size first, then fills the list and returns the CLSID whose
// MimeType matches. On no match it records a failure and returns an empty CLSID, which makes the
// following save fail.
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
  // GIF cases use binary alpha, where every third diagonal pixel is fully transparent, since GIF
  // holds only on/off transparency. Otherwise alpha runs 40 + 30x, at most 220 at x = 6.
  if (alpha) a = BYTE(binaryAlpha ? ((x + y) % 3 == 0 ? 0 : 255) : 40 + 30 * x);
  // A transparent pixel is compared as 0 in every channel, so a codec must not keep colour under
  // alpha 0.
  if (a == 0) return 0;  // fully transparent pixels carry no colour
  // All channels stay in a byte: red reaches 6 × 36 = 216, green 4 × 50 = 200, and blue ranges
  // over 88..188.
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
        // The shifts of 0, 8, 16 and 24 compare blue, green, red and alpha one byte at a time, so
        // each channel must be within the tolerance.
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
  // The file is loaded before its directory is removed; after removal the same path must report
  // FileNotFound and a zero width.
  Bitmap loaded(path.c_str());
  EXPECT_EQ(loaded.GetLastStatus(), Ok);
  EXPECT_EQ(loaded.GetWidth(), 7u);
  std::filesystem::remove_all(dir);

  Bitmap missing(path.c_str());
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  EXPECT_EQ(missing.GetWidth(), 0u);

  CLSID bogus{1, 2, 3, {4}};
  std::vector<BYTE> out;
  // A CLSID that matches no encoder must fail the save.
  EXPECT_NE(src->SaveToMemory(out, &bogus), Ok);

  // A truncated PNG fails with a status, and so does text that is no image.
  std::vector<BYTE> bytes;
  src->SaveToMemory(bytes, &png);
  // Cuts at half the file, at 40 bytes and at 8 bytes (only the signature) must each give a
  // failure status and a zero width.
  for (size_t cut : {bytes.size() / 2, size_t(40), size_t(8)}) {
    std::unique_ptr<Bitmap> t(Bitmap::FromMemory(bytes.data(), cut));
    EXPECT_NE(t->GetLastStatus(), Ok) << cut;
    EXPECT_EQ(t->GetWidth(), 0u);
  }
  const char text[] = "not an image at all";
  std::unique_ptr<Bitmap> junk(Bitmap::FromMemory(text, sizeof text));
  // Bytes that match no known format give UnknownImageFormat specifically, not just any failure.
  EXPECT_EQ(junk->GetLastStatus(), UnknownImageFormat);
}

// Adds an EXIF block (little-endian TIFF header, IFD0 with one Orientation entry) after SOI.
std::vector<BYTE> WithExifOrientation(const std::vector<BYTE>& jpeg, int orientation) {
  std::vector<BYTE> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, BYTE(orientation), 0, 0, 0, 0, 0, 0, 0};
  // The APP1 length counts its own two length bytes, so it is 32 + 2 = 34.
  size_t len = exif.size() + 2;
  // The first two bytes are the JPEG start marker; the new segment goes right after them, and the
  // rest of the file follows unchanged.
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
  // A high quality keeps the black 2 × 2 corner clearly darker than the white after compression.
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
  // Orientation is a SHORT, so on this little-endian read its first byte holds the value 6.
  ASSERT_EQ(*static_cast<BYTE*>(item->value), 6);
  ASSERT_EQ(b->RotateFlip(Rotate90FlipNone), Ok);  // what orientation 6 asks for
  EXPECT_EQ(b->GetWidth(), 5u);
  EXPECT_EQ(b->GetHeight(), 7u);
  Color c;
  // A 90° clockwise turn moves the top-left corner to the top right, at x = 4 of the now 5-wide
  // image.
  b->GetPixel(4, 0, &c);  // the dark corner is now at the top right
  EXPECT_LT(c.GetR(), 80);
  b->GetPixel(0, 0, &c);
  EXPECT_GT(c.GetR(), 180);
  // The same JPEG without the added EXIF block has no orientation item.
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
    // Each case starts from a fresh clone, so earlier turns do not build up.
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
  // The clone covers (1,1) and (2,1), so its x = 1 is source value 12, that is 0x0C.
  EXPECT_EQ(px.GetValue(), 0xFF00000Cu);
  // A region that reaches past the 3-wide bitmap yields null instead of a clipped clone, and
  // GetPixel at x = 3 is rejected.
  EXPECT_EQ(b.Clone(2, 1, 2, 1, PixelFormat32bppARGB), nullptr);  // outside the bitmap
  EXPECT_EQ(b.GetPixel(3, 0, &px), InvalidParameter);

  BitmapData data;
  Rect r(0, 0, 3, 2);
  ASSERT_EQ(b.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data), Ok);
  // Index 1 is pixel (1,0). The written value is red 0x40 premultiplied by alpha 0x80.
  static_cast<std::uint32_t*>(data.Scan0)[1] = 0x80400000u;  // premultiplied half-transparent red
  ASSERT_EQ(b.UnlockBits(&data), Ok);
  b.GetPixel(1, 0, &px);
  // Reading back un-premultiplies the colour: 0x40 × 255 / 128 ≈ 127.5, which rounds to 0x80.
  EXPECT_EQ(px.GetValue(), 0x80800000u);
  EXPECT_EQ(Bitmap(0, 5).GetLastStatus(), InvalidParameter);
  // A zero side is InvalidParameter, while 32768 × 32768 (2^30 pixels) must fail with OutOfMemory
  // instead of being allocated.
  EXPECT_EQ(Bitmap(1 << 15, 1 << 15).GetLastStatus(), OutOfMemory);
}

// Corrupt files end in a failure status: flipped bytes and cut tails of every format.
TEST(DrawCodecs, CorruptInputFailsCleanly) {
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential generator makes every damaged file the same on each run.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const char16_t* mime : {u"image/png", u"image/jpeg", u"image/gif", u"image/tiff", u"image/bmp"}) {
    auto src = MakeSample(true, true);
    std::vector<BYTE> good;
    CLSID clsid = EncoderFor(mime);
    ASSERT_EQ(src->SaveToMemory(good, &clsid), Ok);
    for (int i = 0; i < 150; ++i) {
      std::vector<BYTE> bad = good;
      int flips = 1 + int(next() % 4);
      // The first four bytes are never altered. XOR with a value from 1 to 255 always changes the
      // chosen byte.
      for (int k = 0; k < flips; ++k) bad[4 + next() % (bad.size() - 4)] ^= BYTE(1 + next() % 255);
      // Every third case also loses its tail, but keeps at least four bytes.
      if (i % 3 == 0) bad.resize(4 + next() % (bad.size() - 4));
      std::unique_ptr<Bitmap> b(Bitmap::FromMemory(bad.data(), bad.size()));
      Status st = b->GetLastStatus();
      // A decoder may accept damaged data, but then it must report a real size of at most 2^26
      // pixels; on failure the width must be 0.
      if (st == Ok) {
        EXPECT_GT(b->GetWidth(), 0u);
        EXPECT_LE(b->GetWidth() * b->GetHeight(), 1u << 26);
      } else {
        EXPECT_EQ(b->GetWidth(), 0u);
      }
    }
  }
}

// ---- Files declaring more than their bytes hold --------------------------------------------------

void Put16(std::vector<BYTE>& b, unsigned v, bool big = false) {
  // Little-endian is the default, as BMP, GIF and the "II" TIFF use; PNG passes big = true.
  if (big) b.insert(b.end(), {BYTE(v >> 8), BYTE(v)});
  else b.insert(b.end(), {BYTE(v), BYTE(v >> 8)});
}
void Put32(std::vector<BYTE>& b, std::uint32_t v, bool big = false) {
  if (big) Put16(b, v >> 16, true), Put16(b, v & 0xFFFF, true);
  else Put16(b, v & 0xFFFF), Put16(b, v >> 16);
}

std::vector<BYTE> Zlib(const std::vector<BYTE>& plain, bool raw = false) {
  z_stream z{};
  // A negative window size makes raw deflate without the zlib header; 15 gives the zlib-wrapped
  // stream PNG needs.
  deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the output so a single deflate call with Z_FINISH can finish; the vector is
  // then cut to the bytes actually written.
  std::vector<BYTE> out(deflateBound(&z, uLong(plain.size())));
  z.next_in = const_cast<BYTE*>(plain.data());
  z.avail_in = uInt(plain.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void PngChunk(std::vector<BYTE>& png, const char* type, const std::vector<BYTE>& data) {
  Put32(png, std::uint32_t(data.size()), true);
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // Per PNG, the CRC covers the type and the data but not the length field, hence the start offset
  // taken after the length.
  Put32(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))), true);
}

// An 8-bit RGBA PNG of the given size whose image data is a few filtered rows of zeros.
std::vector<BYTE> PngDeclaring(std::uint32_t w, std::uint32_t h) {
  std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<BYTE> ihdr;
  Put32(ihdr, w, true);
  Put32(ihdr, h, true);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(png, "IHDR", ihdr);
  // 64 zero bytes decompress to far less than the image needs: one 8192-wide RGBA row alone takes
  // 1 + 4 × 8192 = 32769 bytes.
  PngChunk(png, "IDAT", Zlib(std::vector<BYTE>(64, 0)));
  PngChunk(png, "IEND", {});
  return png;
}

// A grey 8-bit TIFF in one strip of the given compression holding `strip` bytes.
std::vector<BYTE> TiffDeclaring(std::uint32_t w, std::uint32_t h, unsigned compression, const std::vector<BYTE>& strip) {
  std::vector<BYTE> t = {'I', 'I', 42, 0};
  Put32(t, 8);
  const std::pair<unsigned, std::uint32_t> tags[] = {
      {256, w}, {257, h}, {258, 8}, {259, compression}, {262, 1}, {273, 0}, {277, 1}, {278, h}, {279, std::uint32_t(strip.size())},
  };
  // The strip starts after the 8-byte header, the 2-byte entry count, 12 bytes for each of the 9
  // entries and the 4-byte next-IFD offset: 8 + 2 + 108 + 4 = 122.
  const std::uint32_t dataAt = 8 + 2 + 12 * std::size(tags) + 4;
  Put16(t, unsigned(std::size(tags)));
  for (auto [tag, value] : tags) {
    const bool isShort = tag == 258 || tag == 259 || tag == 262 || tag == 277;
    Put16(t, tag);
    Put16(t, isShort ? 3 : 4);
    Put32(t, 1);
    // Each entry has a count of 1. The entry tagged 273 holds dataAt, the offset of the strip
    // appended below; the others hold their own value.
    Put32(t, tag == 273 ? dataAt : value);
  }
  Put32(t, 0);
  t.insert(t.end(), strip.begin(), strip.end());
  return t;
}

// A GIF with a two-colour table and one frame whose data is a single pixel.
std::vector<BYTE> GifDeclaring(unsigned screenW, unsigned screenH, unsigned frameW, unsigned frameH) {
  std::vector<BYTE> g = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(g, screenW);
  Put16(g, screenH);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  g.push_back(0x2C);
  Put16(g, 0);
  Put16(g, 0);
  Put16(g, frameW);
  Put16(g, frameH);
  g.insert(g.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});  // clear, 0, end of information
  return g;
}

// An uncompressed 24-bit BMP declaring w x h with `pixelBytes` bytes of pixels.
std::vector<BYTE> BmpDeclaring(std::int32_t w, std::int32_t h, size_t pixelBytes) {
  std::vector<BYTE> b = {'B', 'M'};
  // The file size field counts the 54 header bytes plus the pixel bytes actually written.
  Put32(b, std::uint32_t(54 + pixelBytes));
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // 2000 × 2000 at 24 bits needs rows of 6000 bytes (already a multiple of 4), or 12,000,000
  // bytes, while 30000 bytes fill only 5 rows.
  b.resize(b.size() + pixelBytes, 0x80);
  return b;
}

// A JPEG of noise (so that its data is dense), w x h.
std::vector<BYTE> NoiseJpeg(int w, int h) {
  Bitmap src(w, h, PixelFormat24bppRGB);
  std::uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.SetPixel(x, y, Color(0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8)));
  std::vector<BYTE> jpeg;
  CLSID clsid = EncoderFor(u"image/jpeg");
  EXPECT_EQ(src.SaveToMemory(jpeg, &clsid), Ok);
  return jpeg;
}

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is the peak resident size in kilobytes. Being a peak, it cannot go down, so
  // a rise shows any large allocation during the loop.
  return u.ru_maxrss;
}

// Each file declares a picture its bytes cannot hold, or loses pixels to damage: each ends in a
// failure status, and none costs the picture it declares.
TEST(DrawCodecs, DeclaredSizesBeyondTheDataAndLostPixelsFail) {
  std::vector<BYTE> bigJpeg = NoiseJpeg(64, 64);
  // The search stops at i + 8 so bytes i + 5 to i + 8 are in range, and it changes only the first
  // SOF0 marker after the start marker.
  for (size_t i = 2; i + 8 < bigJpeg.size(); ++i)
    if (bigJpeg[i] == 0xFF && bigJpeg[i + 1] == 0xC0) {  // SOF0: height and width at +5 and +7
      // 8000 is written big-endian: 8000 >> 8 = 31 and 8000 & 255 = 64.
      bigJpeg[i + 5] = 8000 >> 8, bigJpeg[i + 6] = 8000 & 255, bigJpeg[i + 7] = 8000 >> 8, bigJpeg[i + 8] = 8000 & 255;
      break;
    }
  std::vector<BYTE> cutJpeg = NoiseJpeg(256, 256);
  cutJpeg.resize(cutJpeg.size() / 2);
  std::vector<BYTE> damagedJpeg = NoiseJpeg(256, 256);
  // Overwriting 64 bytes in the middle with 0xFF leaves a header that parses but a scan that loses
  // pixels.
  for (size_t i = damagedJpeg.size() / 2; i < damagedJpeg.size() / 2 + 64; ++i) damagedJpeg[i] = 0xFF;
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"PNG of 8192 x 8192 in 120 bytes", PngDeclaring(8192, 8192)},
      {"TIFF deflate 8192 x 8192", TiffDeclaring(8192, 8192, 8, Zlib(std::vector<BYTE>(64, 0)))},
      {"TIFF uncompressed 8192 x 8192", TiffDeclaring(8192, 8192, 1, std::vector<BYTE>(100, 0))},
      {"TIFF LZW 8192 x 8192", TiffDeclaring(8192, 8192, 5, std::vector<BYTE>(100, 0))},
      {"TIFF fax 8192 x 8192", TiffDeclaring(8192, 8192, 4, std::vector<BYTE>(100, 0))},
      {"JPEG declaring 8000 x 8000", bigJpeg},
      {"JPEG cut in half", cutJpeg},
      {"JPEG with a damaged scan", damagedJpeg},
      {"GIF screen of 8192 x 8192", GifDeclaring(8192, 8192, 1, 1)},
      {"GIF frame of 8000 x 8000", GifDeclaring(1, 1, 8000, 8000)},
      {"BMP of 2000 x 2000 with 30000 bytes", BmpDeclaring(2000, 2000, 30000)},
  };
  const long before = PeakKilobytes();
  for (const auto& c : cases) {
    std::unique_ptr<Bitmap> b(Bitmap::FromMemory(c.bytes.data(), c.bytes.size()));
    // Each case must end in GenericError specifically, not just in some failure.
    EXPECT_EQ(b->GetLastStatus(), GenericError) << c.what;
    EXPECT_EQ(b->GetWidth(), 0u) << c.what;
  }
  // Even at one byte per pixel, an 8192 × 8192 picture takes 64 MiB, which is over this 48 MiB
  // rise in the peak.
  EXPECT_LT(PeakKilobytes() - before, 48 * 1024) << "kilobytes at the peak";
}

// Large pictures that compress well still load: the bounds hold for real files.
TEST(DrawCodecs, FlatLargePicturesOfEveryFormatLoad) {
  Bitmap src(2048, 2048, PixelFormat32bppARGB);
  {
    Graphics g(&src);
    // The Graphics lives in its own scope, so it is gone before src is encoded.
    g.Clear(Color(0xFF336699));
  }
  for (const char16_t* mime : {u"image/png", u"image/tiff", u"image/gif", u"image/bmp", u"image/jpeg"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(mime, -1));
    std::vector<BYTE> bytes;
    CLSID clsid = EncoderFor(mime);
    ASSERT_EQ(src.SaveToMemory(bytes, &clsid), Ok);
    std::unique_ptr<Bitmap> back(Bitmap::FromMemory(bytes.data(), bytes.size()));
    // A flat 2048 × 2048 picture compresses to few bytes in several formats. This must still load,
    // so the bounds that reject the crafted files must not reject real ones.
    ASSERT_EQ(back->GetLastStatus(), Ok) << bytes.size() << " bytes";
    EXPECT_EQ(back->GetWidth(), 2048u);
    Color c;
    back->GetPixel(2047, 2047, &c);
    // The bottom-right pixel shows the whole picture decoded. A margin of 4 lets lossy JPEG pass.
    EXPECT_NEAR(c.GetB(), 0x99, 4);
  }
}

}  // namespace
