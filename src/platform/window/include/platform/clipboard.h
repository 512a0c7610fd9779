#pragma once
// Memory blocks (GlobalAlloc), GDI bitmaps, the clipboard (CF_TEXT, CF_BITMAP), dropped-file lists
// (CF_HDROP with DragQueryFile), and the class library's OLE drop target with its data object.
//
// Every read of a block is bounded by the block's size: text without a terminator ends at the
// block's end, and a file list that runs past its block ends there. Blocks, bitmaps and file lists
// are thread-safe; the clipboard and drop targets belong to the UI thread.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/cwnd.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace Gdiplus {
class Bitmap;
}

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_HDROP = 15;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

namespace plat {
constexpr std::size_t kMaxGlobalBlock = std::size_t(256) << 20;  // larger blocks are refused
}  // namespace plat

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);  // null for a dead block
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success, the block for a dead one

// GDI bitmaps: 32-bit pixels held by handle.
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;
};
BOOL DeleteObject(HGDIOBJ object);  // bitmaps only
int GetObjectA(HGDIOBJ object, int size, void* out);  // BITMAP of a bitmap; 0 otherwise

namespace plat {
// A GDI bitmap of the picture over `background` (as GDI+'s Bitmap::GetHBITMAP); null for an
// invalid picture.
HBITMAP CreateGdiBitmap(Gdiplus::Bitmap& picture, std::uint32_t backgroundArgb);
// A GDI+ bitmap of the GDI bitmap's pixels (as Bitmap::FromHBITMAP); null for a dead handle.
std::unique_ptr<Gdiplus::Bitmap> BitmapFromGdiBitmap(HBITMAP bitmap);
// The text of a CF_TEXT block: up to its first NUL, never past its size.
std::string GlobalText(HGLOBAL block);
// A CF_TEXT block holding the text and a NUL.
HGLOBAL GlobalFromText(const std::string& text);
// A CF_HDROP block (DROPFILES, narrow names) of the file names; null when a name is empty or holds
// a NUL byte.
HGLOBAL MakeDropFiles(const std::vector<std::string>& files);
}  // namespace plat

// 0xFFFFFFFF: the number of files. A null buffer: the name's length. Otherwise copies at most
// size - 1 bytes and a NUL and answers the bytes copied. 0 for a bad block or index.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
void DragFinish(HDROP drop);

// The clipboard: open it, empty it to own it, give it blocks (it owns them from then on), close it.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// CF_TEXT takes an HGLOBAL, CF_BITMAP an HBITMAP; null (the data stays the caller's) for another
// format or a clipboard that is not open.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's own handle (valid until the clipboard changes or closes); null when absent.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

// ---- OLE drag and drop (class library) ------------------------------------------------------------
using DROPEFFECT = DWORD;
using CLIPFORMAT = WORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_GDI = 16;

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HBITMAP hBitmap = nullptr;
  HGLOBAL hGlobal = nullptr;
  void* pUnkForRelease = nullptr;
};
void ReleaseStgMedium(STGMEDIUM* medium);

// What a drag carries, as the drop target sees it. Every block it gives is the caller's to free.
class COleDataObject {
 public:
  COleDataObject() = default;
  explicit COleDataObject(const plat::TransferData& data) : m_data(data) {}
  BOOL IsDataAvailable(CLIPFORMAT format) const;
  // CF_HDROP (a DROPFILES block) and CF_TEXT; null otherwise.
  HGLOBAL GetGlobalData(CLIPFORMAT format) const;
  // CF_BITMAP (TYMED_GDI), CF_HDROP and CF_TEXT (TYMED_HGLOBAL); free with ReleaseStgMedium.
  BOOL GetData(CLIPFORMAT format, STGMEDIUM* medium) const;
  const plat::TransferData& Data() const { return m_data; }

 private:
  plat::TransferData m_data;
};

// A window's drop target: registered for one window, revoked by Revoke, by the window's
// destruction or by its own destruction. Points are in the window's client coordinates.
class COleDropTarget {
 public:
  COleDropTarget() = default;
  virtual ~COleDropTarget();
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;
  BOOL Register(CWnd* wnd);
  void Revoke();
  HWND RegisteredWindow() const;  // null when not registered

  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
  // (DROPEFFECT)-1: not handled, OnDrop is called.
  virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                              CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
};
