#pragma once
// Small shared helpers: colour mixing, rectangle and point arithmetic, string splitting, joining
// and escaping, GUID text and a processor-load meter.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#ifndef GUID_DEFINED
#define GUID_DEFINED
// 16 bytes in the Windows GUID layout.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif

// Colours are 32-bit ARGB (alpha in bits 24 to 31, blue in 0 to 7).
// Each channel a + (b - a) * t, clamped to 0..255 and truncated.
void BlendColours(uint32_t& out, uint32_t a, uint32_t b, float t);
// (0.3 red + 0.59 green + 0.11 blue) / 255; alpha is ignored.
float ColourBrightness(uint32_t colour);

// Rectangles are position and extent (members X, Y, Width, Height), points have X and Y; the
// helpers work on any such type, integer or float. A rectangle is empty when its width or its
// height is 0.
template <class R>
bool IntersectRectI(R& out, const R& a, const R& b) {
  out.X = std::max(a.X, b.X);
  out.Y = std::max(a.Y, b.Y);
  out.Width = std::min(a.X + a.Width, b.X + b.Width) - out.X;
  out.Height = std::min(a.Y + a.Height, b.Y + b.Height) - out.Y;
  return out.Width > 0 && out.Height > 0;
}

template <class R>
void UnionRect(R& out, const R& a, const R& b) {
  if (a.Width == 0 || a.Height == 0) {
    out = b;
  } else if (b.Width == 0 || b.Height == 0) {
    out = a;
  } else {
    R r;
    r.X = std::min(a.X, b.X);
    r.Y = std::min(a.Y, b.Y);
    r.Width = std::max(a.X + a.Width, b.X + b.Width) - r.X;
    r.Height = std::max(a.Y + a.Height, b.Y + b.Height) - r.Y;
    out = r;
  }
}
template <class R>
void UnionRectI(R& out, const R& a, const R& b) { UnionRect(out, a, b); }
template <class R>
void UnionRectF(R& out, const R& a, const R& b) { UnionRect(out, a, b); }

// A negative extent becomes positive, with the position moved by it.
template <class R>
void NormalizeRect(R& out, const R& in) {
  R r = in;
  if (r.Width < 0) {
    r.X += r.Width;
    r.Width = -r.Width;
  }
  if (r.Height < 0) {
    r.Y += r.Height;
    r.Height = -r.Height;
  }
  out = r;
}
template <class R>
void NormalizeRectI(R& out, const R& in) { NormalizeRect(out, in); }
template <class R>
void NormalizeRectF(R& out, const R& in) { NormalizeRect(out, in); }

template <class P>
void ScalePointF(P& out, const P& p, float factor) {
  out.X = p.X * factor;
  out.Y = p.Y * factor;
}
template <class P>
void ScalePointXY(P& out, const P& factors, const P& p) {
  out.X = p.X * factors.X;
  out.Y = p.Y * factors.Y;
}
template <class P>
void ScalePoints(std::vector<P>& points, float factor) {
  for (P& p : points) ScalePointF(p, p, factor);
}
// Extent times the factor; the position too only when `scalePosition`.
template <class R>
void ScaleRectF(R& out, const R& in, float factor, bool scalePosition) {
  R r = in;
  r.Width = in.Width * factor;
  r.Height = in.Height * factor;
  if (scalePosition) {
    r.X = in.X * factor;
    r.Y = in.Y * factor;
  }
  out = r;
}

// Strings.
// Splits at every separator, parts trimmed (empty parts kept); see the comments in the source.
void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator,
                 bool trimEndFirst, bool lineBreaksSeparate);
void JoinStrings(const std::vector<std::string>& list, std::string& out, const std::string& separator, bool skipEmpty);
void SplitKeyValue(const std::string& text, const std::string& separator, std::string& key, std::string& value);
void SplitAtSubstring(std::string& head, std::string& text, const std::string& separator);
// False for an empty prefix.
bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
void RemoveCharacters(std::string& text, const std::string& characters);
// Backslash, tab, CR, LF to \\, \t, \r, \n; true when anything was replaced.
bool EscapeControlChars(std::string& text);
// \t, \r, \n, then \\ back; true when anything was replaced.
bool UnescapeControlChars(std::string& text);

// Identifiers: the 38-character braced text with upper-case digits.
std::string GuidToString(const GUID& guid);
// False, with an all-zero GUID, for text that is not a braced GUID.
bool StringToGuid(const std::string& text, GUID& guid);
bool operator==(const GUID& a, const GUID& b);

// Processor load of a sound-card processing path, averaged over half-second stretches.
class CCpuLoadMeter {
 public:
  CCpuLoadMeter();
  void Reset();
  void AddBlock(float processingSeconds, float blockSeconds);
  float GetLoad() const { return m_load; }

 private:
  float m_processingTime = 0.0f;
  float m_blockTime = 0.0f;
  float m_load = -1.0f;  // -1 = not yet known
  float m_reciprocalProcessorCount = 1.0f;
};
