// The editor host's painted pixels, as both plug-in faces hand them to hosts without a display.
#include <cstring>

#include "editor/schematic_wnd.h"
#include "host/vst_editor.h"
#include "platform/gdiplus.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"

CVstEditorBase::PixelCopy CVstEditorBase::CopyPixels(uint32_t* pixels, int64_t capacity, int32_t& width,
                                                      int32_t& height) {
  // The window belongs to the UI side, so it is read under the UI lock.
  plat::UiLock ui;
  // Width and height stay 0 unless a picture exists. With kNoRoom they carry the picture's size,
  // so the caller can size its buffer and call again.
  width = height = 0;
  if (!m_window || !m_window->m_hWnd) return PixelCopy::kNothing;
  // Forces any pending paint before the copy is taken.
  m_window->UpdateWindow();
  std::unique_ptr<Gdiplus::Bitmap> picture = plat::CopyWindowPixels(m_window->m_hWnd);
  if (!picture) return PixelCopy::kNothing;
  const int32_t w = static_cast<int32_t>(picture->GetWidth()), h = static_cast<int32_t>(picture->GetHeight());
  if (w <= 0 || h <= 0) return PixelCopy::kNothing;
  width = w;
  height = h;
  // Capacity is counted in pixels: 800 × 600 needs 480000.
  if (!pixels || capacity < int64_t(w) * h) return PixelCopy::kNoRoom;
  Gdiplus::BitmapData data;
  const Gdiplus::Rect all(0, 0, w, h);
  // Each locked pixel is 32-bit premultiplied ARGB, 4 bytes. Rows are copied one at a time because
  // Stride need not equal w × 4.
  if (picture->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return PixelCopy::kNothing;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(pixels + size_t(y) * w, static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride,
                size_t(w) * 4);
  picture->UnlockBits(&data);
  return PixelCopy::kCopied;
}
