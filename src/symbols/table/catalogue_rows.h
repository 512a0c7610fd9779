#pragma once
// The rows of the primitive symbol catalogue, as the generator writes them from the data file.
#include <cstdint>

struct CatText {
  int32_t resource;     // string resource number, 0 for none
  const char* literal;  // literal text, or null
};

// When a connector exists: always, only in the host-callback run modes, or only in the others.
enum CatWhen : uint8_t { kCatAlways = 0, kCatHostOnly = 1, kCatOtherOnly = 2 };

struct CatConn {
  uint8_t type;
  uint8_t when;
  uint8_t row;     // standard connectors: the 1-based row
  bool placed;     // added at y rather than on a row
  float y;
  int32_t label;   // string resource of the box label (placed connectors: of the text)
  int32_t hint;    // string resource of the connector text
  float extra;     // extra label width
};

struct CatGroup {
  bool output;
  CatText text;
  uint8_t firstRow;  // 1-based
  uint8_t rowCount;
};

enum class CatFace : uint8_t {
  Standard, StandardBadge, Converter, Maths, Round, EditArea, TypedInput, TypedOutput, LabelWithStatus,
  Drawn, None,
};

struct CatRow {
  uint16_t id;
  CatText name;
  CatFace face;
  const char* faceText;  // converter label, operator, typed-label or drawn text
  uint32_t colour1;      // maths: disc; edit area: frame
  uint32_t colour2;      // maths: glyph
  bool laidOut;
  float box[4];
  uint16_t firstInput, inputCount, firstOutput, outputCount, firstGroup, groupCount;
  int32_t categoryHost, categoryOther;  // string resources, 0 for none
  uint32_t flags;
  const char* areaName;  // named area, or null
  float area[4];
};

extern const CatConn kCatConns[];
extern const CatGroup kCatGroups[];
extern const CatRow kCatRows[];
extern const unsigned kCatRowCount;
