#pragma once
// The value types that travel through connectors and links, and forward declarations of the
// classes that component operations name. Kept light: this header is included by every
// component.
#include <cstdint>
#include <string>
#include <vector>

namespace Gdiplus {
class Graphics;
class Pen;
class Font;
class StringFormat;
class Bitmap;
}  // namespace Gdiplus

class CArchive;
class CInst;
class CInstCustom;
class CConnectorBase;
class CConnectorIn;
class CConnectorOut;
class CLink;
class CSynth;
class CSoundProcess;
class CTimedEventBase;
struct MidiMessage;

// Classes of other subsystems that component operations hand through.
class CMouseEvent;
class CMousePositionInfo;
class CSchematicControlArea;
class CInstModuleGui;
class CInstWirelessOut;
class CPropertyGui;
class CStateData;
class CParserRule;
class CPolyVoiceSetup;
class CGuiItemList;
class CPolyEndPointList;
class CFrame;
struct MemoryBlock;

// Rectangle and point in grid units (floats); a pulled area points at four floats x, y, w, h.
struct CRectF {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const CRectF&) const = default;
};
struct CPointF {
  float x = 0;
  float y = 0;
};

// List values: owned by the component (or input) that answers; the caller copies at once.
using CIntArray = std::vector<int32_t>;
using CFloatArray = std::vector<float>;
using CStringArray = std::vector<std::string>;
using CBitmapArray = std::vector<Gdiplus::Bitmap*>;
using CMemArray = std::vector<MemoryBlock*>;

// A point list value: count, x and y vectors.
struct CPointArray {
  int32_t count = 0;
  std::vector<float> x;
  std::vector<float> y;
};

// The model's float-to-int rule: toward zero, saturating at the int32 limits; NaN gives INT32_MIN
// (the bounds of a Float output pulled as an Int).
inline int32_t FloatToIntSaturating(double v) {
  if (!(v > -2147483649.0)) return INT32_MIN;  // NaN too
  if (v >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The class library's run-time class record (only its name is used).
struct CRuntimeClass {
  const char* m_lpszClassName;
};
