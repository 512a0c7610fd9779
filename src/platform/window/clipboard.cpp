// Memory blocks, GDI bitmaps, dropped-file lists (DROPFILES, read within the block's size) and the
// clipboard over the back end's transport.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "internal.h"
#include "platform/clipboard.h"

namespace plat::win {
namespace {

// A block behind an HGLOBAL handle, with its lock count and the dropped-file names found in it,
// cached as offset and length pairs while filesParsed holds.
struct Block {
  std::vector<std::uint8_t> bytes;
  int locks = 0;
  bool filesParsed = false;
  std::vector<std::pair<size_t, size_t>> files;  // offset and length of each name
};

struct GdiBitmap {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // straight ARGB
};

// All blocks and bitmaps, keyed by the integer that is cast to their handle; each allocation takes
// the next id and steps it by 4, with blocks and bitmaps starting from separate bases.
struct Objects {
  std::mutex lock;  // a leaf
  std::map<uintptr_t, Block> blocks;
  std::map<uintptr_t, GdiBitmap> bitmaps;
  uintptr_t nextBlock = 0x50010, nextBitmap = 0x58010;
};

// Made once and never deleted, so the maps stay usable from code that runs during static
// destruction.
Objects& O() {
  static Objects* const objects = new Objects;
  return *objects;
}

// State of the one clipboard. opener is the window that opened it, and owner becomes opener at
// EmptyClipboard. changed means pending holds what CloseClipboard will publish, and ownedText and
// ownedBitmap are the handles last passed to SetClipboardData.
struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  HWND owner = nullptr;
  bool changed = false;
  plat::TransferData pending;
  std::vector<HANDLE> given;  // handles GetClipboardData gave, freed when the clipboard changes or closes
  HGLOBAL ownedText = nullptr;
  HBITMAP ownedBitmap = nullptr;
};

Clipboard& C() {
  static Clipboard* const clipboard = new Clipboard;
  return *clipboard;
}

constexpr size_t kDropFilesHeader = 20;  // pFiles, pt.x, pt.y, fNC, fWide
constexpr size_t kMaxDropFiles = 65535;

std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Reads a block laid out as DROPFILES with narrow names: the names' offset in bytes 0-3, the wide
// flag in bytes 16-19, then names each ended by NUL, with an empty name ending the list. E.g.
// start 20 followed by "a\0bc\0\0" yields (20, 1) and (22, 2). A name without its NUL runs to the
// block's end.
void ParseFiles(Block& b) {
  b.filesParsed = true;
  b.files.clear();
  const auto& bytes = b.bytes;
  // Every early return leaves no names while filesParsed stays set, so DragQueryFileA reports zero
  // files until the block is locked again.
  if (bytes.size() < kDropFilesHeader) return;
  const size_t start = ReadU32(bytes, 0);
  if (ReadU32(bytes, 16) != 0) return;  // wide names are not read
  if (start < kDropFilesHeader || start >= bytes.size()) return;
  for (size_t pos = start; pos < bytes.size() && bytes[pos] != 0 && b.files.size() < kMaxDropFiles;) {
    const void* nul = std::memchr(bytes.data() + pos, 0, bytes.size() - pos);
    size_t end = nul ? size_t(static_cast<const std::uint8_t*>(nul) - bytes.data()) : bytes.size();
    b.files.emplace_back(pos, end - pos);
    pos = end + 1;
  }
}

// Given handles may be blocks or bitmaps. GlobalFree returns null when it erased a block, so a
// non-null result sends the handle to DeleteObject instead.
void FreeGiven() {
  for (HANDLE h : C().given) {
    if (!GlobalFree(static_cast<HGLOBAL>(h))) continue;
    DeleteObject(h);
  }
  C().given.clear();
}

void FreeOwned() {
  Clipboard& c = C();
  if (c.ownedText) GlobalFree(c.ownedText);
  if (c.ownedBitmap) DeleteObject(c.ownedBitmap);
  c.ownedText = nullptr;
  c.ownedBitmap = nullptr;
}

// After a change in this session, reads see the pending contents. Otherwise the back end's current
// contents are fetched into holder, so the returned reference lives only as long as holder.
const plat::TransferData& Contents(plat::TransferData& holder) {
  if (C().changed) return C().pending;
  holder = plat::WindowBackend().ClipboardGet();
  return holder;
}

// A bitmap counts only with a positive width and files only when there is at least one; any other
// format is never available.
bool Has(const plat::TransferData& d, UINT format) {
  switch (format) {
    case CF_TEXT: return d.text.has_value();
    case CF_BITMAP: return d.bitmap && d.bitmap->width > 0;
    case CF_HDROP: return !d.files.empty();
    default: return false;
  }
}

}  // namespace

HBITMAP GdiBitmapFromPixels(const plat::ImagePixels& p) {
  // The pixel count must match the size exactly, e.g. 3 by 2 needs 6 values.
  if (p.width <= 0 || p.height <= 0 || p.argb.size() != size_t(p.width) * size_t(p.height)) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  uintptr_t id = o.nextBitmap;
  o.nextBitmap += 4;
  o.bitmaps[id] = GdiBitmap{p.width, p.height, p.argb};
  return reinterpret_cast<HBITMAP>(id);
}

// Frees every given and owned handle and resets every field, including open, without publishing
// pending contents.
void ResetClipboard() {
  Clipboard& c = C();
  FreeGiven();
  FreeOwned();
  c = Clipboard{};
}

}  // namespace plat::win

using namespace plat::win;

// ---- Blocks ------------------------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
  // The flags are ignored, and the block's bytes start zeroed.
  if (bytes > plat::kMaxGlobalBlock) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  uintptr_t id = o.nextBlock;
  o.nextBlock += 4;
  o.blocks[id].bytes.assign(bytes, 0);
  return reinterpret_cast<HGLOBAL>(id);
}

void* GlobalLock(HGLOBAL block) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (it == o.blocks.end() || it->second.bytes.empty()) return nullptr;
  ++it->second.locks;
  it->second.filesParsed = false;  // the caller may write
  return it->second.bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.blocks.find(reinterpret_cast<uintptr_t>(block));
  // Returns TRUE while other locks remain, and FALSE when this call released the last one or the
  // block wasn't locked or known.
  if (it == o.blocks.end() || it->second.locks == 0) return FALSE;
  return --it->second.locks > 0;
}

std::size_t GlobalSize(HGLOBAL block) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.blocks.find(reinterpret_cast<uintptr_t>(block));
  return it == o.blocks.end() ? 0 : it->second.bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL block) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  // Returns null on success and the handle itself when no such block exists, so a second free of
  // one handle returns it.
  return o.blocks.erase(reinterpret_cast<uintptr_t>(block)) ? nullptr : block;
}

// ---- Bitmaps ------------------------------------------------------------------------------------------

BOOL DeleteObject(HGDIOBJ object) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  return o.bitmaps.erase(reinterpret_cast<uintptr_t>(object)) ? TRUE : FALSE;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.bitmaps.find(reinterpret_cast<uintptr_t>(object));
  if (it == o.bitmaps.end()) return 0;
  if (!out) return int(sizeof(BITMAP));
  if (size < int(sizeof(BITMAP))) return 0;
  BITMAP b;
  b.bmWidth = it->second.width;
  b.bmHeight = it->second.height;
  b.bmWidthBytes = it->second.width * 4;
  std::memcpy(out, &b, sizeof b);
  return int(sizeof(BITMAP));
}

namespace plat {

// Composites each pixel over background (ARGB) and stores the straight-alpha result as a new
// bitmap. E.g. red at alpha 128 over opaque white gives alpha 255, red 255, and green and blue
// 127. A fully transparent background leaves pixels as they were, except fully transparent ones,
// which become all zero.
HBITMAP CreateGdiBitmap(Gdiplus::Bitmap& picture, std::uint32_t background) {
  const int w = int(picture.GetWidth()), h = int(picture.GetHeight());
  if (w <= 0 || h <= 0) return nullptr;
  Gdiplus::BitmapData data{};
  Gdiplus::Rect all(0, 0, w, h);
  if (picture.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
    return nullptr;
  GdiBitmap g;
  g.width = w;
  g.height = h;
  g.argb.resize(size_t(w) * size_t(h));
  const double ba = (background >> 24) / 255.0;
  for (int y = 0; y < h; ++y) {
    // Rows are found through Stride rather than w * 4, since locked data may have padded rows.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = row[x];
      const double a = (c >> 24) / 255.0;
      const double outA = a + ba * (1 - a);
      auto channel = [&](int shift) {
        double v = ((c >> shift) & 255) * a + ((background >> shift) & 255) * ba * (1 - a);
        return outA > 0 ? std::uint32_t(std::min(255.0, v / outA + 0.5)) : 0u;
      };
      g.argb[size_t(y) * w + x] = (std::uint32_t(outA * 255 + 0.5) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  }
  picture.UnlockBits(&data);
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  uintptr_t id = o.nextBitmap;
  o.nextBitmap += 4;
  o.bitmaps[id] = std::move(g);
  return reinterpret_cast<HBITMAP>(id);
}

std::unique_ptr<Gdiplus::Bitmap> BitmapFromGdiBitmap(HBITMAP bitmap) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.bitmaps.find(reinterpret_cast<uintptr_t>(bitmap));
  if (it == o.bitmaps.end()) return nullptr;
  const GdiBitmap& g = it->second;
  return std::make_unique<Gdiplus::Bitmap>(g.width, g.height, g.width * 4, Gdiplus::PixelFormat32bppARGB,
                                           reinterpret_cast<const Gdiplus::BYTE*>(g.argb.data()));
}

std::string GlobalText(HGLOBAL block) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (it == o.blocks.end()) return {};
  const auto& b = it->second.bytes;
  // The text ends at the first NUL, or at the block's end if there is none.
  const void* nul = b.empty() ? nullptr : std::memchr(b.data(), 0, b.size());
  size_t n = nul ? size_t(static_cast<const std::uint8_t*>(nul) - b.data()) : b.size();
  return std::string(reinterpret_cast<const char*>(b.data()), n);
}

HGLOBAL GlobalFromText(const std::string& text) {
  // One byte more than the text, left zero by GlobalAlloc, ends the string.
  HGLOBAL h = GlobalAlloc(GHND, text.size() + 1);
  if (!h) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  std::memcpy(o.blocks[reinterpret_cast<uintptr_t>(h)].bytes.data(), text.data(), text.size());
  return h;
}

HGLOBAL MakeDropFiles(const std::vector<std::string>& files) {
  if (files.size() > kMaxDropFiles) return nullptr;
  // The size covers the header, each name with its NUL, and one more NUL ending the list: {"a",
  // "bc"} needs 20 + 2 + 3 + 1 = 26 bytes. Empty names and names holding NUL are refused, since
  // either would end or split the list when read back.
  size_t total = kDropFilesHeader + 1;
  for (const auto& f : files) {
    if (f.empty() || f.find('\0') != std::string::npos) return nullptr;
    total += f.size() + 1;
    if (total > kMaxGlobalBlock) return nullptr;
  }
  HGLOBAL h = GlobalAlloc(GHND, total);
  if (!h) return nullptr;
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto& bytes = o.blocks[reinterpret_cast<uintptr_t>(h)].bytes;
  const std::uint32_t start = kDropFilesHeader;
  std::memcpy(bytes.data(), &start, 4);
  size_t pos = kDropFilesHeader;
  for (const auto& f : files) {
    std::memcpy(bytes.data() + pos, f.data(), f.size());
    pos += f.size() + 1;
  }
  return h;
}

}  // namespace plat

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  Objects& o = O();
  std::lock_guard<std::mutex> lock(o.lock);
  auto it = o.blocks.find(reinterpret_cast<uintptr_t>(drop));
  if (it == o.blocks.end()) return 0;
  Block& b = it->second;
  if (!b.filesParsed) ParseFiles(b);
  if (index == 0xFFFFFFFFu) return UINT(b.files.size());
  if (index >= b.files.size()) return 0;
  const auto [at, length] = b.files[index];
  if (!file) return UINT(length);
  if (size == 0) return 0;
  // Copies at most size - 1 chars and adds a NUL, e.g. a 10-char name into 4 bytes copies 3 and
  // returns 3; a null buffer instead gets the full length.
  size_t n = std::min<size_t>(length, size - 1);
  std::memcpy(file, b.bytes.data() + at, n);
  file[n] = 0;
  return UINT(n);
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

// ---- Clipboard ---------------------------------------------------------------------------------------

BOOL OpenClipboard(HWND owner) {
  Api api;
  Clipboard& c = C();
  // Opening fails while the clipboard is already open, even for the same window, and for an owner
  // Live rejects; a null owner is allowed.
  if (c.open || (owner && !Live(owner))) return FALSE;
  c.open = true;
  c.opener = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Api api;
  Clipboard& c = C();
  if (!c.open) return FALSE;
  // Contents reach the back end only here, and only after a change; every handle given out in this
  // session is then freed.
  if (c.changed) plat::WindowBackend().ClipboardSet(c.pending);
  c.changed = false;
  c.pending = plat::TransferData{};
  FreeGiven();
  c.open = false;
  c.opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Api api;
  Clipboard& c = C();
  if (!c.open) return FALSE;
  FreeGiven();
  FreeOwned();
  c.pending = plat::TransferData{};
  // Marked changed so that closing publishes empty contents even if nothing is set; the owner
  // becomes the opener, which may be null.
  c.changed = true;
  c.owner = c.opener;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Api api;
  Clipboard& c = C();
  if (!c.open || !data) return nullptr;
  if (format != CF_TEXT && format != CF_BITMAP) return nullptr;
  // Without a prior EmptyClipboard, the current contents seed pending, so setting text keeps an
  // image or files already there.
  if (!c.changed) {
    c.pending = plat::WindowBackend().ClipboardGet();
    c.changed = true;
  }
  FreeGiven();
  if (format == CF_TEXT) {
    HGLOBAL h = static_cast<HGLOBAL>(data);
    {
      Objects& o = O();
      std::lock_guard<std::mutex> lock(o.lock);
      if (!o.blocks.count(reinterpret_cast<uintptr_t>(h))) return nullptr;  // not a block
    }
    c.pending.text = plat::GlobalText(h);
    // The handle passed in is kept as the clipboard's own, and the one it replaces is freed unless
    // it is the same handle.
    if (c.ownedText && c.ownedText != h) GlobalFree(c.ownedText);
    c.ownedText = h;
  } else {
    HBITMAP h = static_cast<HBITMAP>(data);
    auto picture = plat::BitmapFromGdiBitmap(h);
    if (!picture) return nullptr;
    auto pixels = std::make_shared<plat::ImagePixels>();
    {
      Objects& o = O();
      std::lock_guard<std::mutex> lock(o.lock);
      const GdiBitmap& g = o.bitmaps[reinterpret_cast<uintptr_t>(h)];
      pixels->width = g.width;
      pixels->height = g.height;
      pixels->argb = g.argb;
    }
    c.pending.bitmap = pixels;
    if (c.ownedBitmap && c.ownedBitmap != h) DeleteObject(c.ownedBitmap);
    c.ownedBitmap = h;
  }
  return data;
}

// Each call makes a fresh handle from the contents, e.g. two CF_TEXT requests give two blocks. The
// clipboard keeps them in given and frees them at the next change or close.
HANDLE GetClipboardData(UINT format) {
  Api api;
  Clipboard& c = C();
  if (!c.open) return nullptr;
  plat::TransferData holder;
  const plat::TransferData& d = Contents(holder);
  if (!Has(d, format)) return nullptr;
  HANDLE h = nullptr;
  if (format == CF_TEXT) {
    h = plat::GlobalFromText(*d.text);
  } else if (format == CF_HDROP) {
    h = plat::MakeDropFiles(d.files);
  } else if (format == CF_BITMAP) {
    h = GdiBitmapFromPixels(*d.bitmap);
  }
  if (h) c.given.push_back(h);
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Api api;
  plat::TransferData holder;
  // Needs no open clipboard.
  return Has(Contents(holder), format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
  Api api;
  return Live(C().owner) ? C().owner : nullptr;
}
