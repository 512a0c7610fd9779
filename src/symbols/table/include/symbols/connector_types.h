#pragma once
// Connector types: the 52 type numbers, the process-wide table of their symbols (name, colour and the
// shapes a connector of the type is drawn with) and the type categories.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "symbols/graphics_obj.h"

enum class ConnectorType : int {
  None = 0, String = 1, Float = 2, Int = 3, Midi = 4, Poly = 5, Mono = 6, View = 7, Area = 8,
  Trigger = 9, Mouse = 12, Colour = 13, Pen = 14, Boolean = 15, Bitmap = 16, Font = 17,
  StringFormat = 18, Template = 20, Bus = 21, FloatArray = 23, IntArray = 24, PolyBoolean = 25,
  Preset = 27, Mono4 = 28, PointArray = 29, Rule = 30, MonoBoolean = 31, BitmapArray = 32,
  StringArray = 33, MonoInt = 34, Mem = 35, MemArray = 36, MemStereo = 37, MemMono = 38, Stream = 39,
  Invisible = 41, Voices = 42, ColourMatrix = 43, StreamBoolean = 44, StreamDouble = 45,
  PolyDouble = 46, MonoDouble = 47, Mono4Double = 48, GreyFloat = 49, GreyBoolean = 50, Value = 51,
};
inline constexpr int kConnectorTypeCount = 52;

enum class ConnectorTypeCategory : int {
  AnyStream = 0, FloatStream = 1, DoubleStream = 2, BooleanStream = 3, MonoStream = 4,
  PolyStream = 5, PlainStream = 6, FloatMonoPoly = 7, DoubleMonoPoly = 8, BooleanMonoPoly = 9,
  FloatOrBooleanStream = 10, DoubleStreamAlias = 11, MonoOrPolyStream = 12, MemData = 13,
  PlainData = 14, PlainDataAlias = 15,
};

class CInOutSymbol {
 public:
  struct Shape {
    std::unique_ptr<CGraphicsObj> obj;
    uint8_t background;  // 1 background shape, 0 glyph shape
  };

  CInOutSymbol(int type, std::string name, uint32_t colour);
  ~CInOutSymbol();
  CInOutSymbol(const CInOutSymbol&) = delete;
  CInOutSymbol& operator=(const CInOutSymbol&) = delete;

  int GetType() const { return m_type; }
  const std::string& GetName() const { return m_name; }
  uint32_t GetColour() const { return m_colour; }
  const std::vector<Shape>& GetShapes() const { return m_shapes; }
  void AddShape(std::unique_ptr<CGraphicsObj> obj, bool background);

  // Draws the shapes in list order at scale around (x, y); with shadow the background shapes
  // draw their shadows.
  void Draw(Gdiplus::Graphics* g, float scale, float x, float y, bool shadow) const;
  // Centres the unit square in the rectangle; nothing when the rectangle has no area.
  void DrawInRect(Gdiplus::Graphics* g, float x, float y, float w, float h, bool shadow) const;
  // The type colour lightened (white and light-yellow types) or darkened by the amount (0 to 1).
  uint32_t GetShadedColour(float amount) const;

 private:
  int m_type;
  std::string m_name;
  std::vector<Shape> m_shapes;
  uint32_t m_colour;
};

// Null for numbers above 51 and the six numbers without an entry. Builds the table on first use.
const CInOutSymbol* GetConnectorTypeSymbol(uint32_t type);
std::string GetConnectorTypeName(uint32_t type);
bool IsTypeInCategory(uint32_t type, uint32_t category);
inline bool IsTypeInCategory(uint32_t type, ConnectorTypeCategory c) {
  return IsTypeInCategory(type, static_cast<uint32_t>(c));
}
// The 39 types a pass-through connector may be set to, in menu order.
std::vector<int32_t> GetSelectableConnectorTypes();
// Sort order of the generic-typed components: Template and None first, then ascending.
bool IsConnectorTypeBelow(int32_t a, int32_t b);

// Per-channel mix of two ARGB colours, alpha included: own + (target - own) * t, clamped.
uint32_t MixArgb(uint32_t own, uint32_t target, float t);
