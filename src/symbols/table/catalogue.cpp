// Feeds the catalogue rows to the construction kit; the drawn faces and the few definitions with
// steps of their own are written out here.
#include <vector>

#include "catalogue_rows.h"
#include "engine/run_state.h"
#include "symbols/primitive_symbol.h"
#include "symbols/symbol_kit.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRuleRed = 0xFF400000;

// A resource id wins over a literal; with neither, the text is an empty SymText.
SymText Text(const CatText& t) {
  if (t.resource) return SymText::Resource(t.resource);
  return t.literal ? SymText(t.literal) : SymText();
}
// A resource id of 0 means no text.
SymText Res(int32_t id) { return id ? SymText::Resource(id) : SymText(); }

// The graphic items of the drawn faces.
void AddDrawnItems(CPrimitiveSymbol* s, const CatRow& row) {
  // w is the symbol width, already set by DefineExplicit; only the default rule face uses it.
  const float w = s->GetRect().w;
  // Each case is one catalogue id with a fixed face. Any other id gets the rule face, and only
  // when its row has faceText.
  switch (row.id) {
    case 1:
      AddSymbolRect(s, {0, 0, 7, 3}, 0x80000000);
      return;
    case 6:
      AddSymbolRect(s, {0, 0, 7, 2}, 0xFF400000);
      AddSymbolText(s, {0, 0.1f, 6, 2}, "XMIDI", 1.375f, kWhite, kAlignCentre);
      return;
    case 248:
      AddSymbolEllipse(s, {1, 0, 2, 2}, kWhite);
      AddSymbolLine(s, {1.6f, 0.6f, 0.8f, 0.8f}, kRuleRed, 0.2f);
      AddSymbolLine(s, {1.6f, 1.4f, 0.8f, -0.8f}, kRuleRed, 0.2f);
      AddSymbolLine(s, {2, 0.5f, 0, 1}, kRuleRed, 0.2f);
      AddSymbolLine(s, {1.5f, 1, 1, 0}, kRuleRed, 0.2f);
      return;
    case 331:
      AddSymbolRect(s, {0, 0, 7, 2}, 0xFF400000);
      AddSymbolText(s, {1, 0.1f, 6, 2}, s->GetName(), 1.375f, kWhite, kAlignCentre);
      return;
    case 1057:
      AddSymbolEllipse(s, {1, 1, 2, 2}, 0xFF006000);
      AddSymbolText(s, {1.05f, 1.15f, 2, 2}, "S", 1.375f, kWhite, kAlignCentre);
      return;
    case 1060:
      AddSymbolRect(s, {0, 0, 4, 2}, 0xFF006000);
      AddSymbolText(s, {0.1f, 0.1f, 4, 2}, ">>", 1.1f, kWhite, kAlignCentre);
      return;
    case 1139:
    case 1140:
      AddSymbolEllipse(s, {1, 1, 2, 2}, kWhite);
      AddSymbolText(s, {1.05f, 1.15f, 2, 2}, "S", 1.375f, 0xFF0000FF, kAlignCentre);
      return;
    case 1165:
    case 1176:
      AddSymbolRect(s, {0.5f, 1, 3, 2}, 0xFF606060);
      AddSymbolText(s, {0.6f, 1.1f, 3, 2}, "H", 1.375f, kWhite, kAlignCentre);
      return;
    case 1177:
      AddSymbolRect(s, {0.5f, 1, 3, 2}, 0xFF606060);
      AddSymbolText(s, {0.6f, 1.1f, 3, 2}, "S", 1.375f, kWhite, kAlignCentre);
      return;
    default:
      // The rule faces: a white plate with the rule's text.
      if (row.faceText) {
        // The plate is 2 narrower than the symbol, so a width of 9 gives a plate 7 wide.
        AddSymbolRect(s, {0, 0, w - 2, 2}, kWhite);
        AddSymbolText(s, {0, 0.1f, w - 2, 2}, row.faceText, 1.375f, kRuleRed, kAlignCentre);
      }
      return;
  }
}

bool Exists(const CatConn& c, bool host) {
  // kCatAlways connectors always exist. A host-only connector exists only in host mode, and any
  // other conditional connector only outside it.
  return c.when == kCatAlways || (c.when == kCatHostOnly) == host;
}

void AddPlaced(CPrimitiveSymbol* s, const CatConn& c, bool output) {
  if (output)
    AddSymbolOutput(s, c.y, c.type, Res(c.label));
  else
    AddSymbolInput(s, c.y, c.type, Res(c.label));
}

void DefineStandard(CPrimitiveSymbol* s, const CatRow& row, bool host) {
  // Badge faces pass title flag 0 and plain standard faces 1. Inputs are added before outputs, and
  // each side is added in catalogue order, skipping connectors that do not exist in this run mode.
  DefineStandardBox(s, Text(row.name), row.face == CatFace::StandardBadge ? 0 : 1);
  std::vector<bool> placed(row.groupCount, false);
  // A group label goes in right before the standard connector of its first row.
  auto groupsBefore = [&](bool output, int rowNo, bool rest) {
    for (unsigned g = 0; g < row.groupCount; ++g) {
      const CatGroup& grp = kCatGroups[row.firstGroup + g];
      // Each group is placed once, on its own side, before the first existing connector whose row
      // is at or below the group's first row. So a group starting at row 2 goes in before the
      // connector of row 2, or of the next later row that exists.
      if (placed[g] || grp.output != output || (!rest && grp.firstRow > rowNo)) continue;
      placed[g] = true;
      if (output)
        AddStandardOutputGroupLabel(s, grp.firstRow, grp.rowCount, Text(grp.text));
      else
        AddStandardInputGroupLabel(s, grp.firstRow, grp.rowCount, Text(grp.text));
    }
  };
  for (int side = 0; side < 2; ++side) {
    const bool output = side == 1;
    const unsigned first = output ? row.firstOutput : row.firstInput;
    const unsigned count = output ? row.outputCount : row.inputCount;
    for (unsigned i = 0; i < count; ++i) {
      const CatConn& c = kCatConns[first + i];
      if (!Exists(c, host)) continue;
      groupsBefore(output, c.row, false);
      if (output)
        AddStandardOutput(s, c.row, c.type, Res(c.label), Res(c.hint), c.extra);
      else
        AddStandardInput(s, c.row, c.type, Res(c.label), Res(c.hint), c.extra);
    }
    // With rest set, this pass places every group still unplaced, such as one whose rows had no
    // existing connector.
    groupsBefore(output, 0, true);
  }
  if (row.id == 17) {  // the round button face
    // The button is two round rectangles: a translucent one 0.1 up and left and 0.2 larger, then
    // the button itself.
    AddSymbolRoundRect(s, {0.9f, 1.9f, 2.2f, 2.2f}, 0x60000000);
    AddSymbolRoundRect(s, {1, 2, 2, 2}, 0xFFC8461E);
  }
}

// The compact faces make their own connectors; any further placed connectors follow.
void DefineCompact(CPrimitiveSymbol* s, const CatRow& row) {
  // The compact faces read in[0], in[1] and out[0] from here, so a row's counts must cover the
  // entries its face uses.
  const CatConn* in = kCatConns + row.firstInput;
  const CatConn* out = kCatConns + row.firstOutput;
  // The used counts record how many connectors the face made itself, so the loops below add only
  // the rest as placed connectors; faces not listed make none.
  unsigned usedIn = 0, usedOut = 0;
  const float width = row.box[2];
  switch (row.face) {
    case CatFace::Converter:
      DefineConverterSymbol(s, in[0].type, out[0].type, row.faceText, width);
      usedIn = usedOut = 1;
      break;
    case CatFace::Maths:
      DefineMathsSymbol(s, in[0].type, in[1].type, out[0].type, row.colour1, row.colour2, row.faceText);
      usedIn = 2;
      usedOut = 1;
      break;
    case CatFace::Round:
      DefineRoundSymbol(s, in[0].type, out[0].type, Text(row.name));
      usedIn = usedOut = 1;
      break;
    case CatFace::EditArea:
      DefineEditAreaSymbol(s, in[0].type, out[0].type, row.colour1, Text(row.name), width);
      usedIn = usedOut = 1;
      break;
    case CatFace::TypedInput:
      DefineTypedInputLabel(s, in[0].type, row.faceText);
      usedIn = 1;
      break;
    case CatFace::TypedOutput:
      DefineTypedOutputLabel(s, out[0].type, row.faceText);
      usedOut = 1;
      break;
    case CatFace::LabelWithStatus:
      DefineLabelWithStatusSymbol(s, in[0].type, out[0].type, row.faceText);
      usedIn = 1;
      usedOut = 2;
      break;
    default:
      break;
  }
  // The poly-to-mono end points grow by a row for their status output.
  if (row.id == 8 || row.id == 1173) s->Rect().h += 2;
  for (unsigned i = usedIn; i < row.inputCount; ++i) AddPlaced(s, in[i], false);
  for (unsigned i = usedOut; i < row.outputCount; ++i) AddPlaced(s, out[i], true);
}

void DefineExplicit(CPrimitiveSymbol* s, const CatRow& row) {
  SetSymbolName(s, Text(row.name));
  // box holds x, y, width and height in that order.
  SetSymbolRect(s, row.box[0], row.box[1], row.box[2], row.box[3]);
  if (row.face == CatFace::Drawn) AddDrawnItems(s, row);
  for (unsigned i = 0; i < row.inputCount; ++i) AddPlaced(s, kCatConns[row.firstInput + i], false);
  for (unsigned i = 0; i < row.outputCount; ++i) AddPlaced(s, kCatConns[row.firstOutput + i], true);
}

void DefineRow(PrimitiveSymbolTable& table, ITextMeasurer* measurer, const CatRow& row) {
  CPrimitiveSymbol* s = CreatePrimitiveSymbol(table, row.id);
  // The run mode is read once per row and decides both the connectors that exist and the category.
  const bool host = IsHostCallbackRunMode();
  const bool standard = row.face == CatFace::Standard || row.face == CatFace::StandardBadge;
  try {
    if (standard)
      DefineStandard(s, row, host);
    else if (row.face == CatFace::Drawn || row.face == CatFace::None)
      DefineExplicit(s, row);
    else
      DefineCompact(s, row);
    if (row.areaName)
      AddSymbolNamedArea(s, {row.area[0], row.area[1], row.area[2], row.area[3]}, row.areaName);
    s->AddFlags(row.flags);
    int32_t category = host ? row.categoryHost : row.categoryOther;
    // The preset float array reads the run mode itself for its category.
    if (row.id == 409) category = (GetRunMode() == 4 || GetRunMode() == 5) ? row.categoryHost : row.categoryOther;
    // A category id of 0 means the symbol gets no category.
    if (category) s->SetCategory(LoadSymbolString(category));
  } catch (...) {
    // A standard symbol is laid out even when a step throws, and the exception then goes on to the
    // caller.
    if (standard) LayoutStandardSymbol(measurer, s);
    throw;
  }
  if (standard) LayoutStandardSymbol(measurer, s);
}

// Scans every row for each range with inclusive bounds and defines the matching ones in table
// order.
void DefineRange(PrimitiveSymbolTable& table, ITextMeasurer* measurer, unsigned lo, unsigned hi) {
  for (unsigned i = 0; i < kCatRowCount; ++i)
    if (kCatRows[i].id >= lo && kCatRows[i].id <= hi) DefineRow(table, measurer, kCatRows[i]);
}

}  // namespace

// The three parts cover ids 1 to 299, 300 to 999 and 1000 to 1199; a row with any other id is
// defined by none of them.
void RegisterPrimitiveSymbolsPart1(PrimitiveSymbolTable& table, ITextMeasurer* measurer) {
  DefineRange(table, measurer, 1, 299);
}

void RegisterPrimitiveSymbolsPart2(PrimitiveSymbolTable& table, ITextMeasurer* measurer) {
  DefineRange(table, measurer, 300, 999);
}

void RegisterPrimitiveSymbolsPart3(PrimitiveSymbolTable& table, ITextMeasurer* measurer) {
  DefineRange(table, measurer, 1000, 1199);
}
