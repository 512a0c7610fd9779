// Image decoding and encoding through libpng, libjpeg-turbo, giflib, libtiff and gdk-pixbuf (BMP).
// Decoders check sizes before they allocate and turn every library error into a status. A declared
// image is allocated only when the file's bytes could hold it: each format's coding has a largest
// expansion (bytes of pixel data a byte of the file can give), and a file declaring more is
// refused before any pixel is allocated.
#include "internal.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Gdiplus {
namespace detail {

namespace {
// These caps apply to every decoder: each side may be at most 65535 and the area at most 2^26
// pixels (256 MiB at four bytes a pixel). So 8192 x 8192 passes and 8193 x 8192 does not. The
// product is only formed after both sides pass, so it stays well inside long long.
constexpr long long kMaxPixels = 1LL << 26;
bool SizeOk(long long w, long long h) { return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= kMaxPixels; }

// Largest expansions of the codings: deflate gives at most 1032 bytes a byte (258-byte matches of
// two bits); LZW at most 2731 (4096-byte strings in 12-bit codes); PackBits 64 (128 bytes from 2).
constexpr double kDeflateRatio = 1032, kLzwRatio = 2731, kPackBitsRatio = 64;
// True when `size` bytes of coded data can hold `decoded` bytes at the given expansion.
bool DataCanHold(size_t size, double decoded, double ratio) { return decoded <= double(size) * ratio; }

// Grows a pixel buffer row by row up to the whole image, so that a file cut short costs only the
// rows it held.
void AppendRow(std::vector<std::uint32_t>& px, size_t rowLength, size_t fullLength) {
  // The first row reserves room for 16 rows, each later growth doubles the capacity, and no
  // reserve goes past the whole image. For 1000 x 1000 the capacity runs 16000, 32000, 64000 and
  // so on, stopping at 1,000,000.
  if (px.size() + rowLength > px.capacity())
    px.reserve(std::min(fullLength, std::max(px.capacity() * 2, rowLength * 16)));
  // Only the size grows here; the caller writes the new row through the last rowLength elements.
  px.resize(px.size() + rowLength);
}

// ---- PNG ---------------------------------------------------------------------------------------

Status DecodePng(const BYTE* data, size_t size, Image::Data* out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // libpng parses the signature and header here, and any failure, a short header included, becomes
  // GenericError.
  if (!png_image_begin_read_from_memory(&img, data, size)) return GenericError;
  // An oversized image gives OutOfMemory, and the state from begin_read is released first.
  if (!SizeOk(img.width, img.height)) {
    png_image_free(&img);
    return OutOfMemory;
  }
  // The filtered rows (a filter byte and the packed samples each) come from the deflated data.
  const int bitDepth = data[24], colourType = data[25];
  // IHDR must come first, so its bit depth and colour type sit at the fixed offsets 24 and 25 read
  // above (8 signature bytes, then length, type, width and height of four bytes each). Colour
  // types 2, 4 and 6 are RGB, grey with alpha and RGBA; grey and palette images carry one sample a
  // pixel.
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  // For example, 100 pixels of 8-bit RGBA give 1 + ceil(100 * 8 * 4 / 8) = 401 bytes a row, and
  // 100 rows need 40,100 bytes. A 38-byte file (at most 39,216) is refused, while 39 bytes
  // (40,248) is enough.
  const double rowBytes = 1 + std::ceil(double(img.width) * bitDepth * channels / 8);
  if (!DataCanHold(size, rowBytes * img.height, kDeflateRatio)) {
    png_image_free(&img);
    return GenericError;
  }
  // BGRA puts B, G, R, A in memory, which a little-endian 32-bit word reads as 0xAARRGGBB.
  img.format = PNG_FORMAT_BGRA;
  out->Allocate(int(img.width), int(img.height), PixelFormat32bppARGB);
  // A row stride of 0 lets libpng derive it as width * 4, matching the buffer just allocated. On
  // failure the half-filled picture is cut to 0 x 0.
  if (!png_image_finish_read(&img, nullptr, out->px.data(), 0, nullptr)) {
    png_image_free(&img);
    out->Allocate(0, 0, PixelFormat32bppARGB);
    return GenericError;
  }
  return Ok;
}
Status EncodePng(Image::Data* d, std::vector<BYTE>& out) {
  std::vector<std::uint32_t> straight(d->Pixels(), d->Pixels() + size_t(d->w) * d->h);
  // PNG stores straight alpha, so premultiplied pixels are unpremultiplied in the copy, leaving
  // the caller's pixels untouched.
  if (d->format == PixelFormat32bppPARGB)
    for (auto& c : straight) c = Unpremultiply(c);
  // The top byte of these formats is not alpha, so it is set to 0xFF and every pixel is written
  // opaque.
  bool opaque = d->format == PixelFormat24bppRGB || d->format == PixelFormat32bppRGB;
  if (opaque)
    for (auto& c : straight) c |= 0xFF000000u;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = d->w;
  img.height = d->h;
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t n = 0;
  // This macro fills n with the bytes the encoded file needs. The real write then goes into a
  // buffer of that size, and the second resize trims it to the bytes actually written.
  if (!png_image_write_get_memory_size(img, n, 0, straight.data(), 0, nullptr)) return GenericError;
  out.resize(n);
  if (!png_image_write_to_memory(&img, out.data(), &n, 0, straight.data(), 0, nullptr)) return GenericError;
  out.resize(n);
  return Ok;
}

// ---- JPEG --------------------------------------------------------------------------------------

struct JpegError {
  // The manager is the first member, so the err pointer libjpeg passes to the callbacks can be
  // cast to the enclosing JpegError to reach the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// This replaces libjpeg's error_exit, which would end the process. Control returns instead to the
// setjmp of the decoder or encoder owning this manager.
void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
// Discards every message, warnings and traces alike.
void JpegQuiet(j_common_ptr, int) {}
// Warnings that pixels were lost (bad codes, data cut short) end the decode as errors do; other
// warnings (an unknown JFIF revision, bytes between segments) leave every pixel decoded.
void JpegDataWarningFails(j_common_ptr c, int level) {
  // libjpeg passes -1 for warnings and 0 or more for trace messages, so traces are always ignored.
  if (level >= 0) return;
  switch (c->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      // JpegFail does not return: it jumps to the decoder's setjmp.
      JpegFail(c);
      return;
    default:
      break;
  }
}

// EXIF orientation from an APP1 "Exif" segment (a TIFF header and IFD0).
int ExifOrientation(const BYTE* p, size_t n) {
  // Fewer than 14 bytes cannot hold the 6-byte tag plus the 8-byte TIFF header. A result of 0
  // means no orientation was found.
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 0;
  p += 6;
  n -= 6;
  // "II" marks little-endian data and "MM" big-endian; all offsets below count from the start of
  // the TIFF header.
  bool le = p[0] == 'I' && p[1] == 'I';
  if (!le && !(p[0] == 'M' && p[1] == 'M')) return 0;
  auto u16 = [&](size_t o) -> unsigned { return le ? p[o] | (p[o + 1] << 8) : (p[o] << 8) | p[o + 1]; };
  auto u32 = [&](size_t o) -> size_t {
    return le ? size_t(p[o]) | (size_t(p[o + 1]) << 8) | (size_t(p[o + 2]) << 16) | (size_t(p[o + 3]) << 24)
              : (size_t(p[o]) << 24) | (size_t(p[o + 1]) << 16) | (size_t(p[o + 2]) << 8) | size_t(p[o + 3]);
  };
  // The IFD0 offset sits at byte 4. Each read below is preceded by a bounds check against n.
  size_t ifd = u32(4);
  if (ifd + 2 > n) return 0;
  unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    // After a 2-byte entry count, each entry is 12 bytes: tag, type, count and a 4-byte value
    // field.
    size_t e = ifd + 2 + size_t(i) * 12;
    if (e + 12 > n) return 0;
    // Tag 0x0112 is orientation. A SHORT (type 3) value fills the first two bytes of the value
    // field in either byte order, so an II entry 12 01 03 00 01 00 00 00 06 00 00 00 gives 6.
    if (u16(e) == 0x0112 && u16(e + 2) == 3) return int(u16(e + 8));
  }
  return 0;
}

// Errors and the warnings JpegDataWarningFails treats as lost pixels jump back to the setjmp
// below. Otherwise rows go one at a time into px, and px reaches out only after the last row and
// the end of the stream.
Status DecodeJpeg(const BYTE* data, size_t size, Image::Data* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Both handlers must be in place before jpeg_create_decompress, which libjpeg requires of the
  // err pointer.
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegDataWarningFails;
  // Declared before the jump so that unwinding past them is not needed.
  std::vector<JSAMPLE> row;
  std::vector<std::uint32_t> px;
  // setjmp returns nonzero when JpegFail jumps here. The props are cleared too, so a half-read
  // file leaves no orientation behind.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out->Allocate(0, 0, PixelFormat24bppRGB);
    out->props.clear();
    return GenericError;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from the caller's buffer, which must stay alive until the decompressor
  // is destroyed.
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // Keeps APP1 segments of up to 0xFFFF bytes so the EXIF orientation can be read once decoding is
  // done.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  // With TRUE, a stream holding only tables and no image is an error and jumps to the handler.
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return OutOfMemory;
  }
  // Huffman coding spends at least one bit on every 8 x 8 block of a component in each scan of it,
  // and the first scan holds at least one component.
  long long fewestBlocks = -1;
  // For example, a 1024 x 768 image with 4:2:0 subsampling has 128 x 96 = 12288 luma blocks and 64
  // x 48 = 3072 in each chroma component. fewestBlocks is then 3072, so the file needs at least
  // 384 bytes.
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    const long long blocks = (long long)c.width_in_blocks * c.height_in_blocks;
    if (fewestBlocks < 0 || blocks < fewestBlocks) fewestBlocks = blocks;
  }
  // Arithmetic coding can spend less than a bit on a block, so this bound is applied only to
  // Huffman-coded files.
  if (!cinfo.arith_code && !DataCanHold(size, double(fewestBlocks), 8)) {
    jpeg_destroy_decompress(&cinfo);
    return GenericError;
  }
  // libjpeg converts YCCK to CMYK; every other colour space is decoded straight to BGRA.
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const size_t width = cinfo.output_width, full = width * cinfo.output_height;
  // Both output spaces give four bytes a pixel, so one row buffer of width * 4 serves either.
  row.resize(width * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rp = row.data();
    jpeg_read_scanlines(&cinfo, &rp, 1);
    AppendRow(px, width, full);
    // dst addresses the row AppendRow just added at the end of px.
    std::uint32_t* dst = px.data() + px.size() - width;
    for (unsigned x = 0; x < cinfo.output_width; ++x) {
      const JSAMPLE* s = &row[x * 4];
      if (cmyk) {  // Adobe's inverted CMYK
        // The samples are stored inverted, so each channel times K / 255 already gives R, G or B.
        // For example, s[0] = 200 with k = 255 gives red 200, and with k = 128 gives 100.
        unsigned k = s[3];
        dst[x] = 0xFF000000u | ((s[0] * k / 255) << 16) | ((s[1] * k / 255) << 8) | (s[2] * k / 255);
      } else {
        // BGRA puts blue in s[0] and red in s[2]; alpha is forced to 0xFF.
        dst[x] = 0xFF000000u | (unsigned(s[2]) << 16) | (unsigned(s[1]) << 8) | s[0];
      }
    }
  }
  // Only the first APP1 segment that yields a nonzero orientation is kept.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    int o = m->marker == JPEG_APP0 + 1 ? ExifOrientation(m->data, m->data_length) : 0;
    if (o > 0) {
      // The SHORT value is stored little-endian in two bytes.
      std::vector<BYTE> v(2);
      v[0] = BYTE(o);
      v[1] = BYTE(o >> 8);
      PropertyItem item{PropertyTagOrientation, 2, PropertyTagTypeShort, nullptr};
      out->props.emplace_back(item, std::move(v));
      // value must point into the vector now held by props, because v has been moved from.
      out->props.back().first.value = out->props.back().second.data();
      break;
    }
  }
  // Every row is there: a missing end marker no longer loses a pixel.
  err.mgr.emit_message = JpegQuiet;
  jpeg_finish_decompress(&cinfo);
  // The format is 24bppRGB, although each pixel is a 32-bit word with alpha 0xFF.
  out->Adopt(int(cinfo.output_width), int(cinfo.output_height), PixelFormat24bppRGB, std::move(px));
  jpeg_destroy_decompress(&cinfo);
  return Ok;
}
Status EncodeJpeg(Image::Data* d, int quality, std::vector<BYTE>& out) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // Warnings are dropped here; only errors end the encode.
  err.mgr.emit_message = JpegQuiet;
  // jpeg_mem_dest allocates this buffer with malloc and updates mem and memSize as it grows. It is
  // released with free on both the error and the success path.
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<std::uint32_t> row(size_t(d->w));
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return GenericError;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = d->w;
  cinfo.image_height = d->h;
  cinfo.input_components = 4;
  // BGRX reads four bytes a pixel and ignores the fourth, so alpha is dropped. On a little-endian
  // machine an ARGB word's bytes are B, G, R, A.
  cinfo.in_color_space = JCS_EXT_BGRX;
  // jpeg_set_defaults reads in_color_space, so it must come after it.
  jpeg_set_defaults(&cinfo);
  // Quality is clamped, so 150 becomes 100. TRUE keeps the quantisation tables within baseline
  // values.
  jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::uint32_t* p = d->Pixels();
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint32_t* src = p + size_t(cinfo.next_scanline) * d->w;
    // Only premultiplied pixels need converting; the alpha byte of every other format is ignored
    // by BGRX.
    for (int x = 0; x < d->w; ++x) row[x] = d->format == PixelFormat32bppPARGB ? Unpremultiply(src[x]) : src[x];
    JSAMPROW rp = reinterpret_cast<JSAMPROW>(row.data());
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before the compressor and the malloc'd buffer are released.
  out.assign(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return Ok;
}

// ---- GIF ---------------------------------------------------------------------------------------

struct MemReader {
  // The buffer, its length, and the read position GifRead advances.
  const BYTE* p;
  size_t n, pos;
};
int GifRead(GifFileType* g, GifByteType* buf, int len) {
  auto* r = static_cast<MemReader*>(g->UserData);
  // A negative len reads nothing, and no read passes n: asking for 10 bytes with 3 left copies 3
  // and returns 3.
  size_t k = std::min(size_t(std::max(len, 0)), r->n - r->pos);
  std::memcpy(buf, r->p + r->pos, k);
  r->pos += k;
  return int(k);
}
int GifWrite(GifFileType* g, const GifByteType* buf, int len) {
  auto* v = static_cast<std::vector<BYTE>*>(g->UserData);
  // Every write is appended to the output vector and reported as fully written.
  v->insert(v->end(), buf, buf + len);
  return len;
}

// The first frame, read record by record: its size is checked against the bytes left before its
// rows are decoded straight into the picture.
Status DecodeGif(const BYTE* data, size_t size, Image::Data* out) {
  MemReader r{data, size, 0};
  int error = 0;
  GifFileType* g = DGifOpen(&r, GifRead, &error);
  if (!g) return GenericError;
  // Every failure after the open goes through here, closing the giflib handle and emptying out.
  auto fail = [&](Status st) {
    DGifCloseFile(g, &error);
    out->Allocate(0, 0, PixelFormat32bppARGB);
    return st;
  };
  if (!SizeOk(g->SWidth, g->SHeight)) return fail(OutOfMemory);
  // Each screen pixel is one LZW-coded index byte. So a 65535 x 1024 screen (67,107,840 pixels)
  // needs a file of at least 24,573 bytes.
  if (!DataCanHold(size, double(g->SWidth) * g->SHeight, kLzwRatio)) return fail(GenericError);
  // No index is transparent unless a graphics control extension before the frame sets one.
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // A trailer before any image descriptor means the file has no frame.
    if (DGifGetRecordType(g, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return fail(GenericError);
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) != GIF_OK) return fail(GenericError);
      // A graphics control block is 4 bytes, so shorter ones are ignored; a later block overrides
      // an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks are drained until ext comes back null, so the next record type is
      // read from the right place.
      while (ext)
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) return fail(GenericError);
      continue;
    }
    // Any other record type just loops to the next record.
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(g) != GIF_OK) return fail(GenericError);
  const GifImageDesc& im = g->Image;
  // The frame's local palette wins over the global one; a frame with neither is refused.
  const ColorMapObject* map = im.ColorMap ? im.ColorMap : g->SColorMap;
  const int fw = im.Width, fh = im.Height, fl = im.Left, ft = im.Top;
  if (!map || fw <= 0 || fh <= 0 || !SizeOk(fw, fh)) return fail(GenericError);
  // r.pos is the count of bytes already consumed, so only the bytes after the descriptor count
  // toward the frame's bound.
  if (!DataCanHold(size - r.pos, double(fw) * fh, kLzwRatio)) return fail(GenericError);
  // The picture takes the screen size; the frame is drawn at its offset and clipped to the screen.
  out->Allocate(g->SWidth, g->SHeight, PixelFormat32bppARGB);
  // Rows of an interlaced frame come in four passes.
  std::vector<int> rowOf(fh);
  // For fh = 10, pass 0 gives rows 0 and 8, pass 1 row 4, pass 2 rows 2 and 6, and pass 3 rows 1,
  // 3, 5, 7 and 9. So k reaches exactly 10, and each row appears once.
  if (im.Interlace) {
    int k = 0;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < fh; y += step[pass]) rowOf[k++] = y;
  } else {
    for (int y = 0; y < fh; ++y) rowOf[y] = y;
  }
  std::vector<GifPixelType> line(fw);
  for (int k = 0; k < fh; ++k) {
    if (DGifGetLine(g, line.data(), fw) != GIF_OK) return fail(GenericError);
    int y = ft + rowOf[k];
    // Lines outside the screen are still read from the file so that decoding stays in step, but
    // they are not drawn.
    if (y < 0 || y >= out->h) continue;
    for (int x = 0; x < fw; ++x) {
      int X = fl + x;
      if (X < 0 || X >= out->w) continue;
      int idx = line[x];
      // Transparent and out-of-palette indices leave the pixel as Allocate left it.
      if (idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[idx];
      out->px[size_t(y) * out->w + X] = 0xFF000000u | (unsigned(c.Red) << 16) | (unsigned(c.Green) << 8) | c.Blue;
    }
  }
  DGifCloseFile(g, &error);
  return Ok;
}
Status EncodeGif(Image::Data* d, std::vector<BYTE>& out) {
  const std::uint32_t* p = d->Pixels();
  size_t n = size_t(d->w) * d->h;
  // Palette: the image's own colours when they fit, else a 6 x 7 x 6 colour cube; index 255 is
  // transparent (alpha below one half).
  std::vector<std::uint32_t> colours;
  std::vector<BYTE> index(n);
  bool fits = true;
  // This pass stops as soon as a 256th distinct opaque colour appears, since index 255 is kept for
  // transparency.
  for (size_t i = 0; i < n && fits; ++i) {
    std::uint32_t c = ToStraightArgb(p[i], d->format);
    // Pixels with alpha below 128 take no palette entry.
    if ((c >> 24) < 128) continue;
    c &= 0xFFFFFFu;
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) {
      if (colours.size() == 255) fits = false;
      else colours.push_back(c);
    }
  }
  if (!fits) {
    colours.clear();
    // The cube has 6 x 7 x 6 = 252 entries. Entry (r * 7 + g) * 6 + b holds red r * 51, green g *
    // 255 / 6 and blue b * 51.
    for (int r = 0; r < 6; ++r)
      for (int gr = 0; gr < 7; ++gr)
        for (int b = 0; b < 6; ++b) colours.push_back((std::uint32_t(r * 51) << 16) | (std::uint32_t(gr * 255 / 6) << 8) | std::uint32_t(b * 51));
  }
  bool transparent = false;
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t c = ToStraightArgb(p[i], d->format);
    if ((c >> 24) < 128) {
      index[i] = 255;
      transparent = true;
    } else if (fits) {
      // In exact mode the first pass added every opaque colour, so find succeeds and the index is
      // below 255.
      index[i] = BYTE(std::find(colours.begin(), colours.end(), c & 0xFFFFFFu) - colours.begin());
    } else {
      // Each channel is scaled down with truncation. For 0xFF8040, r = 5, g = 128 * 6 / 255 = 3
      // and b = 64 * 5 / 255 = 1, giving index (5 * 7 + 3) * 6 + 1 = 229, the cube colour 255,
      // 127, 51.
      int r = ((c >> 16) & 255) * 5 / 255, gr = ((c >> 8) & 255) * 6 / 255, b = (c & 255) * 5 / 255;
      index[i] = BYTE((r * 7 + gr) * 6 + b);
    }
  }
  // The map always has 256 entries; unused ones are black.
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  if (!map) return OutOfMemory;
  for (int i = 0; i < 256; ++i) {
    std::uint32_t c = i < int(colours.size()) ? colours[i] : 0;
    map->Colors[i] = GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
  }
  int error = 0;
  GifFileType* g = EGifOpen(&out, GifWrite, &error);
  if (!g) {
    GifFreeMapObject(map);
    return GenericError;
  }
  // Marks the file GIF89a, the version that carries graphics control extensions.
  EGifSetGifVersion(g, true);
  // Colour resolution 8 and background index 0, with the 256-entry map as the global palette.
  bool ok = EGifPutScreenDesc(g, d->w, d->h, 8, 0, map) == GIF_OK;
  if (ok && transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    // Index 255 is transparent in both palette modes.
    gcb.TransparentColor = 255;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
  }
  // One frame covering the whole screen, not interlaced, with no local palette.
  ok = ok && EGifPutImageDesc(g, 0, 0, d->w, d->h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < d->h; ++y) ok = EGifPutLine(g, index.data() + size_t(y) * d->w, d->w) == GIF_OK;
  // The handle is closed even after a failed line, and a failed close also fails the encode.
  ok = EGifCloseFile(g, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? Ok : GenericError;
}

// ---- TIFF --------------------------------------------------------------------------------------

struct TiffMem {
  // in is set for reading and out for writing; the callbacks pick their mode from which one is
  // non-null.
  const BYTE* in = nullptr;
  std::vector<BYTE>* out = nullptr;
  size_t size = 0, pos = 0;
};
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t len) {
  auto* m = static_cast<TiffMem*>(h);
  // Reads on a write handle, negative lengths, and reads at or past the end all return 0.
  if (!m->in || len < 0 || m->pos >= m->size) return 0;
  size_t k = std::min(size_t(len), m->size - m->pos);
  std::memcpy(buf, m->in + m->pos, k);
  m->pos += k;
  return tsize_t(k);
}
tsize_t TiffWrite(thandle_t h, tdata_t buf, tsize_t len) {
  auto* m = static_cast<TiffMem*>(h);
  if (!m->out || len < 0) return 0;
  // Writes grow the vector as needed. A write after a seek past the end leaves the gap zero-filled
  // by resize.
  if (m->out->size() < m->pos + size_t(len)) m->out->resize(m->pos + size_t(len));
  std::memcpy(m->out->data() + m->pos, buf, size_t(len));
  m->pos += size_t(len);
  return len;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMem*>(h);
  // SEEK_END counts from the output size when writing and from the input size when reading.
  size_t end = m->out ? m->out->size() : m->size;
  long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)m->pos : (long long)end;
  long long p = base + (long long)off;
  // A seek before the start returns -1 and leaves pos alone; seeks past the end are allowed.
  if (p < 0) return toff_t(-1);
  m->pos = size_t(p);
  return toff_t(p);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) {
  auto* m = static_cast<TiffMem*>(h);
  return m->out ? m->out->size() : m->size;
}
// Returning 0 tells libtiff the data cannot be mapped, so all reads go through TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// Largest expansion of a TIFF compression scheme (see DataCanHold). JPEG spends at least a bit on
// each 8 x 8 block of a component: at most 1365 bytes of samples a byte with 4 x 4 subsampling.
// Schemes without a table entry (LZMA, Zstandard, JBIG, ...) get a bound no real image needs.
double TiffExpansion(unsigned compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_LZW: return kLzwRatio;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return kDeflateRatio;
    case COMPRESSION_PACKBITS: return kPackBitsRatio;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return 2048;
    // Unlisted schemes allow 65536 bytes a byte, so a 1000-byte file may declare up to 65,536,000
    // bytes of samples.
    default: return 65536;
  }
}

// libtiff's default handlers print to stderr; null handlers silence them for the whole process.
// call_once keeps the setup to a single run, even across threads.
void TiffQuietOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

Status DecodeTiff(const BYTE* data, size_t size, Image::Data* out) {
  TiffQuietOnce();
  TiffMem m;
  m.in = data;
  m.size = size;
  // "m" stops libtiff from memory-mapping. All I/O goes through the callbacks on m, which must
  // outlive t.
  TIFF* t = TIFFClientOpen("memory", "rm", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
  if (!t) return GenericError;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bps = 0, spp = 0, planar = PLANARCONFIG_CONTIG, photo = 0, extraCount = 0;
  std::uint16_t* extra = nullptr;
  // Fields absent from the file keep the initial values; a width or height of 0 is then refused by
  // SizeOk.
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  if (!SizeOk(w, h)) {
    TIFFClose(t);
    return OutOfMemory;
  }
  // The fax codings spend at least a bit on a row, whatever its width; the others are bounded by
  // the samples they decode to.
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
  // For example, 100 pixels of 8 bits and 3 samples over 50 rows give ceil(2400 / 8) * 50 = 15,000
  // bytes. That needs 6 bytes under LZW, and 15,000 bytes uncompressed.
  const double samples = std::ceil(double(w) * std::max<int>(bps, 1) * std::max<int>(spp, 1) / 8) * h;
  // Fax rows cost at least a bit each, so 8000 rows need a file of at least 1000 bytes.
  if (fax ? !DataCanHold(size, h, 8) : !DataCanHold(size, samples, TiffExpansion(compression))) {
    TIFFClose(t);
    return GenericError;
  }
  out->Allocate(int(w), int(h), PixelFormat32bppARGB);
  bool ok = true;
  // The scanline-size test keeps the reads at x * spp inside the row buffer.
  if (bps == 8 && planar == PLANARCONFIG_CONTIG && photo == PHOTOMETRIC_RGB && (spp == 3 || spp == 4) &&
      TIFFScanlineSize(t) >= tmsize_t(w) * spp) {
    // Plain 8-bit RGB(A): read rows as they are, keeping unassociated alpha exact.
    bool assoc = spp == 4 && extraCount > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    std::vector<BYTE> row(size_t(TIFFScanlineSize(t)));
    for (std::uint32_t y = 0; ok && y < h; ++y) {
      // A failed row stops both loops, and the picture is emptied below.
      ok = TIFFReadScanline(t, row.data(), y, 0) >= 0;
      for (std::uint32_t x = 0; ok && x < w; ++x) {
        const BYTE* s = &row[size_t(x) * spp];
        // Samples come as R, G, B and, with four samples, A; three-sample rows get alpha 255.
        std::uint32_t c = (std::uint32_t(spp == 4 ? s[3] : 255) << 24) | (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
        out->px[size_t(y) * w + x] = assoc ? Unpremultiply(c) : c;
      }
    }
  } else {
    // Read into the picture itself and converted there.
    ok = TIFFReadRGBAImageOriented(t, w, h, out->px.data(), ORIENTATION_TOPLEFT, 0) == 1;
    for (size_t i = 0; ok && i < out->px.size(); ++i) {
      std::uint32_t v = out->px[i];
      // libtiff's raster words are unpacked with its TIFFGetR/G/B/A macros and repacked as ARGB.
      // The colours are taken as premultiplied and unpremultiplied.
      std::uint32_t c = (TIFFGetA(v) << 24) | (TIFFGetR(v) << 16) | (TIFFGetG(v) << 8) | TIFFGetB(v);
      out->px[i] = Unpremultiply(c);
    }
  }
  TIFFClose(t);
  // out is emptied after TIFFClose, so a failed read leaves a 0 x 0 picture.
  if (!ok) {
    out->Allocate(0, 0, PixelFormat32bppARGB);
    return GenericError;
  }
  return Ok;
}
// Writes 8-bit RGBA with straight alpha, LZW-coded, with the whole image in one strip.
Status EncodeTiff(Image::Data* d, std::vector<BYTE>& out) {
  TiffQuietOnce();
  TiffMem m;
  m.out = &out;
  TIFF* t = TIFFClientOpen("memory", "w", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
  if (!t) return GenericError;
  // Unassociated alpha matches the straight ARGB the rows below are built from.
  std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(d->w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(d->h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(d->h));
  const std::uint32_t* p = d->Pixels();
  std::vector<BYTE> row(size_t(d->w) * 4);
  bool ok = true;
  for (int y = 0; ok && y < d->h; ++y) {
    for (int x = 0; x < d->w; ++x) {
      // Each pixel is made straight ARGB, then stored as R, G, B, A.
      std::uint32_t c = ToStraightArgb(p[size_t(y) * d->w + x], d->format);
      row[x * 4] = BYTE(c >> 16);
      row[x * 4 + 1] = BYTE(c >> 8);
      row[x * 4 + 2] = BYTE(c);
      row[x * 4 + 3] = BYTE(c >> 24);
    }
    ok = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) >= 0;
  }
  // TIFFClose writes out the strip and the directory through TiffWrite into out.
  TIFFClose(t);
  return ok ? Ok : GenericError;
}

// ---- BMP (gdk-pixbuf) --------------------------------------------------------------------------

Status DecodeBmp(const BYTE* data, size_t size, Image::Data* out) {
  // Check the size in the header first: the loader would allocate the whole picture before it
  // finds that the file is short.
  if (size < 26) return GenericError;
  // Reads n bytes at offset o as a little-endian value; bytes 28 00 00 00 give 40.
  auto le = [&](size_t o, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | data[o + i];
    return v;
  };
  // The info-header size at byte 14 gives the header kind. 12 is the OS/2 core header with 16-bit
  // sizes; larger headers use signed 32-bit sizes, and 124 is the largest accepted.
  std::uint32_t header = le(14, 4);
  if (header < 12 || header > 124 || size < 14 + size_t(header)) return GenericError;  // no known header
  // Byte 10 holds the pixel-data offset, which must lie after the headers and inside the file.
  if (le(10, 4) < 14 + header || le(10, 4) >= size) return GenericError;  // pixels outside the file
  long long bw, bh;
  if (header == 12) {
    bw = le(18, 2);
    bh = le(20, 2);
  } else {
    bw = std::int32_t(le(18, 4));
    bh = std::int32_t(le(22, 4));
    // A negative height marks top-down rows; only its magnitude counts here.
    if (bh < 0) bh = -bh;
  }
  // Zero or negative sides are malformed (GenericError); positive ones over the caps give
  // OutOfMemory.
  if (!SizeOk(bw, bh)) return bw > 0 && bh > 0 ? OutOfMemory : GenericError;
  // No coding lets a byte of the file hold more than 1024 pixels.
  if (bw * bh > (long long)size * 1024) return GenericError;  // more than even run-length coding could hold
  // Rows stored as they are (no run-length coding) must all be in the file.
  const std::uint32_t bits = header == 12 ? le(24, 2) : le(28, 2);
  // Core headers have no compression field and are always uncompressed.
  const std::uint32_t compression = header == 12 ? 0 : le(30, 4);
  // Compressions 0, 3 and 6 are BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS, which store rows as
  // they are.
  if (compression == 0 || compression == 3 || compression == 6) {
    // Rows are padded to 4 bytes, except that the last row need not be. For example, 10 pixels at
    // 24 bits give a 32-byte stride and a 30-byte last row, so 5 rows need the offset plus 4 * 32
    // + 30 bytes.
    const double stride = std::ceil(double(bw) * bits / 32) * 4;
    if (le(10, 4) + stride * double(bh - 1) + std::ceil(double(bw) * bits / 8) > double(size)) return GenericError;
  }
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &err);
  if (!loader) {
    if (err) g_error_free(err);
    return GenericError;
  }
  bool ok = gdk_pixbuf_loader_write(loader, data, size, &err);
  // A GError pointer must be null when passed, so close gets &err only if write left it unset.
  // close runs either way so the loader finishes.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  // The pixbuf belongs to the loader and is released with it.
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Status st = GenericError;
  // Only 8-bit pixbufs with at least three channels are converted; anything else gives
  // GenericError.
  if (pb && gdk_pixbuf_get_bits_per_sample(pb) == 8 && gdk_pixbuf_get_n_channels(pb) >= 3) {
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb), nc = gdk_pixbuf_get_n_channels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    if (!SizeOk(w, h)) st = OutOfMemory;
    else {
      out->Allocate(w, h, alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
      const guint8* px = gdk_pixbuf_read_pixels(pb);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Rows lie rowstride bytes apart and pixels nc bytes apart, in R, G, B (A) order.
          const guint8* s = px + size_t(y) * stride + size_t(x) * nc;
          out->px[size_t(y) * w + x] = (std::uint32_t(alpha ? s[3] : 255) << 24) | (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
        }
      st = Ok;
    }
  }
  if (err) g_error_free(err);
  g_object_unref(loader);
  return st;
}
Status EncodeBmp(Image::Data* d, std::vector<BYTE>& out) {
  // The pixbuf has no alpha channel, so the written BMP is opaque.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, d->w, d->h);
  if (!pb) return OutOfMemory;
  int stride = gdk_pixbuf_get_rowstride(pb);
  guint8* px = gdk_pixbuf_get_pixels(pb);
  const std::uint32_t* p = d->Pixels();
  for (int y = 0; y < d->h; ++y)
    for (int x = 0; x < d->w; ++x) {
      std::uint32_t c = ToStraightArgb(p[size_t(y) * d->w + x], d->format);
      guint8* s = px + size_t(y) * stride + size_t(x) * 3;
      s[0] = guint8(c >> 16);
      s[1] = guint8(c >> 8);
      s[2] = guint8(c);
    }
  // gdk-pixbuf allocates buf, and it is released with g_free.
  gchar* buf = nullptr;
  gsize len = 0;
  GError* err = nullptr;
  bool ok = gdk_pixbuf_save_to_buffer(pb, &buf, &len, "bmp", &err, nullptr);
  if (ok) out.assign(reinterpret_cast<BYTE*>(buf), reinterpret_cast<BYTE*>(buf) + len);
  g_free(buf);
  if (err) g_error_free(err);
  g_object_unref(pb);
  return ok ? Ok : GenericError;
}

}  // namespace

// ARGB is returned as it is and PARGB is unpremultiplied. Any other format is taken as opaque,
// with alpha forced to 0xFF.
std::uint32_t ToStraightArgb(std::uint32_t c, PixelFormat f) {
  if (f == PixelFormat32bppARGB) return c;
  if (f == PixelFormat32bppPARGB) return Unpremultiply(c);
  return c | 0xFF000000u;
}

Status Decode(const BYTE* data, std::size_t size, Image::Data* out) {
  // Fewer than 4 bytes cannot hold any of the signatures below.
  if (!data || size < 4) return UnknownImageFormat;
  // Props are cleared here, so every decoder starts empty; only JPEG adds any.
  out->props.clear();
  // The format is picked from its signature: the 8-byte PNG signature, FF D8 FF for JPEG, "GIF8"
  // for GIF, "II*\0" or "MM\0*" for TIFF, and "BM" for BMP.
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(data, size, out);
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out);
  if (std::memcmp(data, "GIF8", 4) == 0) return DecodeGif(data, size, out);
  if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0) return DecodeTiff(data, size, out);
  if (data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
  return UnknownImageFormat;
}

Status Encode(Image::Data* img, const CLSID& clsid, const EncoderParameters* params, std::vector<BYTE>& out) {
  UINT n = 0, size = 0;
  GetImageEncodersSize(&n, &size);
  std::vector<ImageCodecInfo> list(n);
  GetImageEncoders(n, size, list.data());
  // The encoder is found by its CLSID, then chosen by its MIME type.
  for (const auto& e : list) {
    if (!(e.Clsid == clsid)) continue;
    std::u16string mime = e.MimeType;
    if (mime == u"image/png") return EncodePng(img, out);
    if (mime == u"image/jpeg") {
      // Without an EncoderQuality parameter the quality is 75. Otherwise the first value is read
      // as a 32-bit integer, and EncodeJpeg clamps it.
      int quality = 75;
      for (UINT i = 0; params && i < params->Count; ++i)
        if (params->Parameter[i].Guid == EncoderQuality && params->Parameter[i].NumberOfValues >= 1 && params->Parameter[i].Value)
          quality = int(*static_cast<const std::uint32_t*>(params->Parameter[i].Value));
      return EncodeJpeg(img, quality, out);
    }
    if (mime == u"image/gif") return EncodeGif(img, out);
    if (mime == u"image/tiff") return EncodeTiff(img, out);
    if (mime == u"image/bmp") return EncodeBmp(img, out);
  }
  return FileNotFound;  // GDI+'s answer for an unknown encoder
}

}  // namespace detail
}  // namespace Gdiplus
