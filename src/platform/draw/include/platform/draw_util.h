// Helpers at the drawing layer's edge that GDI+ itself does not have.
#pragma once

#include <cstdint>
#include <string>

namespace Gdiplus {
class Bitmap;
class CachedBitmap;
class Graphics;
}

namespace plat {

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD; length -1: NUL-terminated) and back.
std::string Utf16ToUtf8(const char16_t* s, int length);
std::u16string Utf8ToUtf16(const std::string& s);

// The bitmap's pixels as stored, for copying a back buffer to a window: width x height values
// (rows width apart), B G R A in memory; premultiplied for 32bppPARGB, straight for 32bppARGB,
// alpha 0xFF for the RGB formats. Null for an invalid bitmap. Valid until the bitmap changes size.
const std::uint32_t* BitmapBits(Gdiplus::Bitmap& bitmap);

// The cached copy takes the bitmap's current pixels, in its own storage when the sizes match: as if
// made anew for that bitmap and graphics, without a fresh allocation. False (the copy emptied, as a
// cached bitmap made of an invalid bitmap) when the bitmap is invalid or the graphics null.
bool UpdateCachedBitmap(Gdiplus::CachedBitmap& cached, Gdiplus::Bitmap* bitmap, Gdiplus::Graphics* graphics);

// Drops the cached list of installed font families and font metrics (tests that add fonts call it).
void ResetFontCache();

// Long texts of simple characters are measured from their characters' advances, and drawn (when
// wrapped) by laying out only the lines that can reach the clip; off, every text is laid out whole
// (tests compare the two). Returns the previous setting. Any thread.
bool SetTextCulling(bool on);
// How many texts were drawn by their visible lines since the process started.
std::uint64_t CulledTextDraws();

}  // namespace plat
