#pragma once
// Pulls of one input of a drawing component by index, with the neutral value when the component
// lacks the input or the input has no link, and the pixel limit for sizes handed to the drawing
// layer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/connector.h"
#include "model/inst.h"
#include "platform/ansi.h"
#include "platform/gdiplus.h"

namespace draw {

// Largest pen width, font size or rectangle side given to the drawing layer, in pixels.
inline constexpr float kMaxPixels = 4096.0f;

inline CConnectorIn* In(CInst& c, int index) {
  auto& ins = c.Inputs();
  return index >= 0 && static_cast<size_t>(index) < ins.size() ? ins[static_cast<size_t>(index)] : nullptr;
}
inline bool IsLinked(CInst& c, int index) {
  CConnectorIn* in = In(c, index);
  return in && in->IsLinked();
}
// A text for the drawing layer up to its first NUL, from the code page (ASCII as it is: texts may
// be millions of characters long).
inline std::u16string DrawingText(const std::string& text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  if (std::all_of(text.begin(), end, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
    return std::u16string(text.begin(), end);
  return plat::Utf16FromAnsi(std::string_view(text.data(), static_cast<size_t>(end - text.begin())));
}
inline std::string PullString(CInst& c, int index, int32_t stamp) {
  std::string s;
  if (CConnectorIn* in = In(c, index)) in->R2L_GetString(s, stamp);
  return s;
}
inline float PullFloat(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetFloat(stamp) : 0.0f;
}
inline int32_t PullInt(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetInt(stamp) : 0;
}
inline bool PullBool(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in && in->R2L_GetBoolean(stamp);
}
inline const uint32_t* PullColour(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetColor(stamp) : nullptr;
}
inline CRectF* PullArea(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetArea(stamp) : nullptr;
}
inline Gdiplus::Pen* PullPen(CInst& c, int index, int32_t stamp, float factor) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetPen(stamp, factor) : nullptr;
}
inline Gdiplus::Font* PullFont(CInst& c, int index, int32_t stamp, float factor) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetFont(stamp, factor) : nullptr;
}
inline Gdiplus::StringFormat* PullFormat(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetStringFormat(stamp) : nullptr;
}
inline Gdiplus::Bitmap* PullBitmap(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetBitmap(stamp) : nullptr;
}
inline float* PullMatrix(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = In(c, index);
  return in ? in->R2L_GetColourMatrix(stamp) : nullptr;
}
inline void Send(CInst& c, int output, int32_t stamp) {
  auto& outs = c.Outputs();
  if (output >= 0 && static_cast<size_t>(output) < outs.size()) outs[static_cast<size_t>(output)]->L2R_TriggerId(stamp);
}

// A size in pixels held to 0..kMaxPixels; not a number gives 0.
inline float HoldPixels(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > kMaxPixels ? kMaxPixels : v;
}

// The pixel rectangle of an area at the scale and offsets; false when a value is not finite.
inline bool PixelRect(const CRectF& a, float ox, float oy, float s, Gdiplus::RectF& out) {
  out = Gdiplus::RectF(a.x * s - ox, a.y * s - oy, a.w * s, a.h * s);
  return std::isfinite(out.X) && std::isfinite(out.Y) && std::isfinite(out.Width) && std::isfinite(out.Height);
}

}  // namespace draw
