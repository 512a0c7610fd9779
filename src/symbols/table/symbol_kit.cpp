/*
 * Builds primitive schematic symbols. Each symbol is created in a fixed-size table, gets input and
 * output connectors resolved from connector type ids, and gets drawing items tagged with layer
 * bits; drawing items are added only in run modes that draw. Texts come from a literal or from a
 * resource id, looked up through a replaceable string function guarded by a mutex. A standard box
 * needs DefineStandardBox first (background and title as items 0 and 1), then its connectors and
 * labels, and LayoutStandardSymbol last to measure labels and size the box. The compact-face
 * helpers each set the rect, name, connectors and a few shapes for one symbol style.
 */
#include "symbols/symbol_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "engine/run_state.h"

namespace {
// Guards g_stringTable; while it is unset every lookup answers an empty string.
std::mutex g_stringTableMutex;
std::function<std::string(int)> g_stringTable;

// The message is cut to 95 characters by snprintf when longer.
std::runtime_error SymbolError(const char* format, int typeId, int type) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, typeId, type);
  return std::runtime_error(buf);
}

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Items keep insertion order, and LayoutStandardSymbol relies on that order: index 0 must be the
// background and index 1 the title.
void AddItem(CPrimitiveSymbol* s, uint32_t layer, std::unique_ptr<CGraphicsObj> obj) {
  s->Items().push_back({layer, std::move(obj)});
}

void AddText(CPrimitiveSymbol* s, const GoRect& r, const std::string& text, float size, uint32_t colour,
             int align) {
  auto t = std::make_unique<CGOSingleLineText>(r, text, kFontSymbolText, size, colour);
  t->SetAlignment(align);
  AddItem(s, 1, std::move(t));
}
}  // namespace

void SetSymbolStringTableForTests(std::function<std::string(int)> table) {
  std::lock_guard<std::mutex> lock(g_stringTableMutex);
  g_stringTable = std::move(table);
}

// The lock is held while the table function runs, so that function must not call LoadSymbolString
// or SetSymbolStringTableForTests itself; std::mutex is not recursive and would deadlock.
std::string LoadSymbolString(int id) {
  std::lock_guard<std::mutex> lock(g_stringTableMutex);
  return g_stringTable ? g_stringTable(id) : std::string();
}

// A resource id of 0 selects the literal text.
std::string SymText::Load() const { return m_resource ? LoadSymbolString(m_resource) : m_literal; }

// Only run modes 0, 4 and 5 get drawing items; in every other mode symbols keep only their rect,
// name, named areas and connectors.
bool SymbolsHaveGraphics() {
  int mode = GetRunMode();
  return mode == 0 || mode == 4 || mode == 5;
}

// Assigning to an occupied slot destroys the symbol already there. The table keeps ownership, and
// the returned pointer lives as long as that slot.
CPrimitiveSymbol* CreatePrimitiveSymbol(PrimitiveSymbolTable& table, int typeId) {
  if (typeId < 0 || typeId >= kPrimitiveSymbolSlots) throw std::runtime_error("Symbols array is too small");
  auto s = std::make_unique<CPrimitiveSymbol>();
  s->SetTypeId(static_cast<int16_t>(typeId));
  table[typeId] = std::move(s);
  return table[typeId].get();
}

int AddSymbolInput(CPrimitiveSymbol* s, float y, int type, const SymText& text) {
  // A negative type is rejected without a lookup and throws like an unknown one. The answer is the
  // index of the new input.
  const CInOutSymbol* ts = type < 0 ? nullptr : GetConnectorTypeSymbol(static_cast<uint32_t>(type));
  if (!ts) throw SymbolError("Symbol %d: input symbol %d not found", s->GetTypeId(), type);
  s->Inputs().push_back({ts, text.Load(), 0.0f, y});
  return static_cast<int>(s->Inputs().size()) - 1;
}

int AddSymbolOutput(CPrimitiveSymbol* s, float y, int type, const SymText& text) {
  const CInOutSymbol* ts = type < 0 ? nullptr : GetConnectorTypeSymbol(static_cast<uint32_t>(type));
  if (!ts) throw SymbolError("Symbol %d: output symbol %d not found", s->GetTypeId(), type);
  // The output x is the rect width minus 2 at the time of the call, so SetSymbolRect must come
  // first; LayoutStandardSymbol later moves standard-box outputs to x = width.
  s->Outputs().push_back({ts, text.Load(), s->GetRect().w - 2.0f, y});
  return static_cast<int>(s->Outputs().size()) - 1;
}

void SetSymbolRect(CPrimitiveSymbol* s, float x, float y, float w, float h) { s->Rect() = {x, y, w, h}; }

void SetSymbolName(CPrimitiveSymbol* s, const SymText& name) { s->SetName(name.Load()); }

void AddSymbolNamedArea(CPrimitiveSymbol* s, const GoRect& r, const std::string& name) { s->AddNamedArea(name, r); }

// Filled shapes go on layer 0 and lines and text on layer 1, so a glyph added after a disc is
// still drawn over it.
void AddSymbolEllipse(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour) {
  if (SymbolsHaveGraphics()) AddItem(s, 0, std::make_unique<CGOEllipseFilled>(r, colour));
}

void AddSymbolRect(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour) {
  if (SymbolsHaveGraphics()) AddItem(s, 0, std::make_unique<CGORectFilled>(r, colour));
}

void AddSymbolRoundRect(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour) {
  if (SymbolsHaveGraphics()) AddItem(s, 0, std::make_unique<CGORoundRectFilled>(r, colour));
}

void AddSymbolLine(CPrimitiveSymbol* s, const GoRect& line, uint32_t colour, float lineWidth) {
  if (SymbolsHaveGraphics()) AddItem(s, 1, std::make_unique<CGOLine>(line, colour, lineWidth));
}

void AddSymbolText(CPrimitiveSymbol* s, const GoRect& r, const SymText& text, float size, uint32_t colour,
                   int align) {
  if (SymbolsHaveGraphics()) AddText(s, r, text.Load(), size, colour, align);
}

// --- standard boxes --------------------------------------------------------------------------------

void DefineStandardBox(CPrimitiveSymbol* s, const SymText& name, int titleFlag) {
  // The symbol rect is 2 wider than the background (11 vs 9); the layout keeps this difference
  // (width + 2).
  SetSymbolRect(s, -1, 0, 11, 11);
  SetSymbolName(s, name);
  // Without graphics the box has no items, and LayoutStandardSymbol returns before checking for
  // them.
  if (!SymbolsHaveGraphics()) return;
  AddItem(s, 2, std::make_unique<CGOStdPrimitiveBackground>(GoRect{0, 0, 9, 11}));
  AddItem(s, 5, std::make_unique<CGOStdPrimitiveTitle>(GoRect{0, 0, 9, 0}, s->GetName(), titleFlag));
}

namespace {
// With an empty connector text, the box text becomes the connector's text and no label is drawn.
// For example, box "Gain" and connector "" gives a connector named "Gain" and no label; with both
// texts set, the connector takes its own text and the label shows the box text.
void AddStandardConnector(CPrimitiveSymbol* s, int row, int type, const SymText& boxText,
                          const SymText& connectorText, float extraWidth, bool output) {
  std::string box = boxText.Load();
  std::string conn = connectorText.Load();
  if (conn.empty()) std::swap(conn, box);
  // Row 0 gives y = 1 and row 3 gives y = 7. Labels get row - 1, so a connector on row 1 has its
  // label on layout row 0.
  float y = 2.0f * row + 1.0f;
  if (output)
    AddSymbolOutput(s, y, type, conn);
  else
    AddSymbolInput(s, y, type, conn);
  if (!SymbolsHaveGraphics() || box.empty()) return;
  if (output)
    AddItem(s, 17, std::make_unique<CGOStdPrimitiveOutputLabel>(row - 1, box, extraWidth));
  else
    AddItem(s, 9, std::make_unique<CGOStdPrimitiveInputLabel>(row - 1, box, extraWidth));
}
}  // namespace

void AddStandardInput(CPrimitiveSymbol* s, int row, int type, const SymText& boxText,
                      const SymText& connectorText, float extraWidth) {
  AddStandardConnector(s, row, type, boxText, connectorText, extraWidth, false);
}

void AddStandardOutput(CPrimitiveSymbol* s, int row, int type, const SymText& boxText,
                       const SymText& connectorText, float extraWidth) {
  AddStandardConnector(s, row, type, boxText, connectorText, extraWidth, true);
}

// firstRow - 1 uses the same shift as AddStandardConnector, so group labels line up with the
// connector label rows.
void AddStandardInputGroupLabel(CPrimitiveSymbol* s, int firstRow, int rowCount, const SymText& text) {
  if (SymbolsHaveGraphics())
    AddItem(s, 33, std::make_unique<CGOStdPrimitiveInputGroupLabel>(firstRow - 1, rowCount, text.Load()));
}

void AddStandardOutputGroupLabel(CPrimitiveSymbol* s, int firstRow, int rowCount, const SymText& text) {
  if (SymbolsHaveGraphics())
    AddItem(s, 65, std::make_unique<CGOStdPrimitiveOutputGroupLabel>(firstRow - 1, rowCount, text.Load()));
}

// Throws an int when fewer than two items exist or items 0 and 1 lack the background and title
// layer bits, for example when items were added before DefineStandardBox. It does nothing without
// graphics or a measurer.
void LayoutStandardSymbol(ITextMeasurer* measurer, CPrimitiveSymbol* s) {
  if (!SymbolsHaveGraphics() || !measurer) return;
  std::vector<SymbolItem>& items = s->Items();
  if (items.size() < 2 || !(items[0].layer & kLayerStdBackground) || !(items[1].layer & kLayerStdTitle)) throw 42;

  // maxY starts at 2, so there is at least one row. Connectors on rows 1 to 3 give maxY 7 and rows
  // = 3, indices 0 to 2, which matches the labels' row - 1.
  float maxY = 2.0f;
  for (const ConnectorDef& d : s->GetInputs()) maxY = std::max(maxY, d.y);
  for (const ConnectorDef& d : s->GetOutputs()) maxY = std::max(maxY, d.y);
  const int rows = static_cast<int>(maxY) / 2;
  std::vector<float> left(rows, 0.0f), right(rows, 0.0f), extra(rows, 0.0f);
  auto inRange = [rows](int r) { return r >= 0 && r < rows; };

  constexpr uint32_t kLabelBits = kLayerInputLabel | kLayerOutputLabel | kLayerInputGroupLabel | kLayerOutputGroupLabel;
  // First pass: each label is set to its measured width. Input and output labels add that width,
  // plus their extra width, to their row on the left or right. Each group label with text adds its
  // width to every row it spans.
  for (size_t i = 2; i < items.size(); ++i) {
    SymbolItem& item = items[i];
    if (!(item.layer & kLabelBits)) continue;
    GoRect r = item.obj->GetRect();
    r.w = item.obj->GetSize(measurer).w;
    item.obj->SetRect(r);
    if (item.layer & (kLayerInputLabel | kLayerOutputLabel)) {
      auto* label = dynamic_cast<CGOStdPrimitiveLabel*>(item.obj.get());
      if (!label || !inRange(label->GetRow())) continue;
      std::vector<float>& side = (item.layer & kLayerInputLabel) ? left : right;
      side[label->GetRow()] += r.w;
      extra[label->GetRow()] += label->GetExtraWidth();
    } else {
      auto* group = dynamic_cast<CGOStdPrimitiveGroupLabel*>(item.obj.get());
      if (!group || group->GetText().empty()) continue;
      std::vector<float>& side = (item.layer & kLayerInputGroupLabel) ? left : right;
      for (int k = group->GetFirstRow(); k < group->GetFirstRow() + group->GetRowCount(); ++k)
        if (inRange(k)) side[k] += r.w;
    }
  }

  // The box is at least as wide as the title, rounded up.
  float width = std::ceil(items[1].obj->GetSize(measurer).w);
  // A candidate is truncated, so a fraction never widens the box: with width 11, a candidate of
  // 12.7 gives 12, and 11.5 gives 11.
  auto consider = [&width](float candidate) {
    if (candidate > width) width = std::trunc(candidate);
  };
  // Every row needs both sides plus 2; for example, left 4 and right 3 give 9. A row with extra
  // width also needs each side doubled plus the extra plus 2.
  for (int r = 0; r < rows; ++r) {
    if (extra[r] > 0) {
      consider(left[r] * 2 + extra[r] + 2);
      consider(right[r] * 2 + extra[r] + 2);
    }
    consider(left[r] + right[r] + 2);
  }

  // Second pass, after the width is fixed. A group label with text takes the widest row sum on its
  // side over its rows, and one without text spans the whole width; output group labels and output
  // labels are moved right by setting x to width minus their width.
  for (size_t i = 2; i < items.size(); ++i) {
    SymbolItem& item = items[i];
    if (item.layer & (kLayerInputGroupLabel | kLayerOutputGroupLabel)) {
      auto* group = dynamic_cast<CGOStdPrimitiveGroupLabel*>(item.obj.get());
      if (!group) continue;
      bool output = (item.layer & kLayerOutputGroupLabel) != 0;
      float u = 0;
      if (group->GetText().empty()) {
        u = width;
      } else {
        const std::vector<float>& side = output ? right : left;
        for (int k = group->GetFirstRow(); k < group->GetFirstRow() + group->GetRowCount(); ++k)
          if (inRange(k)) u = std::max(u, side[k]);
      }
      GoRect r = item.obj->GetRect();
      r.w = u;
      if (output) r.x = width - u;
      item.obj->SetRect(r);
    } else if (item.layer & kLayerOutputLabel) {
      GoRect r = item.obj->GetRect();
      r.x = width - r.w;
      item.obj->SetRect(r);
    }
  }

  // The background height is maxY + 2, which leaves one unit below the last connector at maxY.
  GoRect bg = items[0].obj->GetRect();
  bg.w = width;
  bg.h = maxY + 2;
  items[0].obj->SetRect(bg);
  GoRect title = items[1].obj->GetRect();
  title.w = width;
  items[1].obj->SetRect(title);

  // The symbol rect keeps the 2-unit margin over the background, and outputs move to the right
  // edge at x = width.
  s->Rect().w = width + 2;
  s->Rect().h = maxY + 2;
  for (ConnectorDef& d : s->Outputs()) d.x = width;
}

// --- compact faces ---------------------------------------------------------------------------------

uint32_t TypedLabelColour(int type) {
  // Colours are ARGB with full alpha; an unlisted type gets black.
  switch (type) {
    case 1: case 2: case 3: case 9: return 0xFF006000;
    case 4: return 0xFF600000;
    case 5: return 0xFF606060;
    case 6: return 0xFF404080;
    case 7: case 8: case 13: case 16: return 0xFF606000;
    case 20: case 21: return 0xFF404040;
    default: return 0xFF000000;
  }
}

// The white inner rect and the "editArea" named area share the same bounds inside the frame
// colour. The named area is added even in modes without graphics, because AddSymbolNamedArea does
// not check the mode.
void DefineEditAreaSymbol(CPrimitiveSymbol* s, int inType, int outType, uint32_t frameColour,
                          const SymText& name, float width) {
  SetSymbolRect(s, -1, -1, width, 4);
  SetSymbolName(s, name);
  AddSymbolInput(s, 1, inType, SymText());
  AddSymbolOutput(s, 1, outType, SymText());
  AddSymbolRect(s, {0, -0.4f, width - 2, 2.8f}, frameColour);
  AddSymbolRect(s, {1, 0, width - 4, 2}, kWhite);
  AddSymbolNamedArea(s, {1, 0, width - 4, 2}, "editArea");
}

// The coloured block starts at x = -1, so it reaches out past the symbol's left side toward the
// output.
void DefineTypedOutputLabel(CPrimitiveSymbol* s, int type, const SymText& name) {
  SetSymbolRect(s, -1, 0, 8, 2);
  SetSymbolName(s, name);
  AddSymbolOutput(s, 1, type, SymText());
  AddSymbolRect(s, {-1, 0, 7, 2}, TypedLabelColour(type));
  // The name is passed back as a literal SymText, which skips a second string-table lookup.
  AddSymbolText(s, {0.5f, 0.1f, 4.5f, 2}, s->GetName(), 1.65f, kWhite, kAlignCentre);
}

void DefineTypedInputLabel(CPrimitiveSymbol* s, int type, const SymText& name) {
  SetSymbolRect(s, -1, 0, 8, 2);
  SetSymbolName(s, name);
  AddSymbolInput(s, 1, type, SymText());
  AddSymbolRect(s, {0, 0, 7, 2}, TypedLabelColour(type));
  AddSymbolText(s, {1.5f, 0.1f, 4, 2}, s->GetName(), 1.65f, kWhite, kAlignCentre);
}

// The label doubles as the symbol name. "B2T" and "B2F" are drawn as three white strokes forming a
// step, mirrored between the two; any other label is drawn as centred text.
void DefineConverterSymbol(CPrimitiveSymbol* s, int inType, int outType, const std::string& label, float width) {
  SetSymbolRect(s, -1, 0, width, 4);
  SetSymbolName(s, label);
  AddSymbolInput(s, 2, inType, SymText());
  AddSymbolOutput(s, 2, outType, SymText());
  AddSymbolRect(s, {0, 1, width - 2, 1.6f}, 0xFF808080);
  if (label == "B2T") {
    AddSymbolLine(s, {1.7f, 2, 0.8f, 0}, kWhite, 0.2f);
    AddSymbolLine(s, {2.5f, 2, 0, -0.6f}, kWhite, 0.2f);
    AddSymbolLine(s, {2.5f, 1.4f, 0.8f, 0}, kWhite, 0.2f);
  } else if (label == "B2F") {
    AddSymbolLine(s, {1.7f, 1.4f, 0.8f, 0}, kWhite, 0.2f);
    AddSymbolLine(s, {2.5f, 1.4f, 0, 0.6f}, kWhite, 0.2f);
    AddSymbolLine(s, {2.5f, 2, 0.8f, 0}, kWhite, 0.2f);
  } else {
    AddSymbolText(s, {0, 1.1f, width - 2, 1.6f}, label, 1.1f, kWhite, kAlignCentre);
  }
}

void DefineLabelWithStatusSymbol(CPrimitiveSymbol* s, int inType, int outType, const std::string& label) {
  SetSymbolRect(s, -1, 0, 6, 4);
  SetSymbolName(s, label);
  AddSymbolInput(s, 1, inType, SymText());
  AddSymbolOutput(s, 1, outType, SymText());
  // A third output of the String connector type sits on y = 3, below the main output.
  AddSymbolOutput(s, 3, static_cast<int>(ConnectorType::String), SymText());
  AddSymbolRect(s, {0, 0.4f, 4, 1.2f}, 0xFF606060);
  AddSymbolText(s, {0.125f, 0.55f, 4, 1.2f}, label, 1.1f, kWhite, kAlignCentre);
}

// The name is never set here. op selects a glyph drawn in colour g over a disc of colour disc; an
// op with no match is drawn as text.
void DefineMathsSymbol(CPrimitiveSymbol* s, int in1Type, int in2Type, int outType, uint32_t disc, uint32_t g,
                       const std::string& op) {
  SetSymbolRect(s, -1, 0, 6, 4);
  AddSymbolInput(s, 1, in1Type, SymText());
  AddSymbolInput(s, 3, in2Type, SymText());
  AddSymbolOutput(s, 2, outType, SymText());
  AddSymbolEllipse(s, {1, 1, 2, 2}, disc);
  auto lines = [&](std::initializer_list<GoRect> ls, float width, uint32_t colour) {
    for (const GoRect& l : ls) AddSymbolLine(s, l, colour, width);
  };
  // These strokes are shared between glyphs: Add and Xor draw addH and addV together, Sub draws
  // addH alone, BitOr draws addV alone, and Div, Mult and Mod reuse slash.
  const GoRect addH{1.6f, 2, 0.8f, 0}, addV{2, 1.6f, 0, 0.8f}, slash{1.6f, 2.4f, 0.8f, -0.8f};
  if (op == "Add") {
    lines({addH, addV}, 0.2f, g);
  } else if (op == "Sub") {
    lines({addH}, 0.2f, g);
  } else if (op == "Div") {
    lines({slash}, 0.2f, g);
  } else if (op == "Mult") {
    lines({{1.6f, 1.6f, 0.8f, 0.8f}, slash}, 0.2f, g);
  } else if (op == "Mod") {
    lines({slash}, 0.2f, g);
    AddSymbolEllipse(s, {1.5f, 1.5f, 0.3f, 0.3f}, g);
    AddSymbolEllipse(s, {2.2f, 2.2f, 0.3f, 0.3f}, g);
  } else if (op == "Pow") {
    lines({{1.6f, 2.4f, 0.4f, -0.8f}, {2.4f, 2.4f, -0.4f, -0.8f}}, 0.2f, g);
  } else if (op == "<") {
    lines({{1.8f, 2, 0.4f, -0.3f}, {1.8f, 2, 0.4f, 0.3f}}, 0.1f, g);
  } else if (op == "<<") {
    lines({{1.6f, 2, 0.4f, -0.3f}, {2, 2, 0.4f, -0.3f}, {1.6f, 2, 0.4f, 0.3f}, {2, 2, 0.4f, 0.3f}}, 0.1f, g);
  } else if (op == "<=") {
    lines({{1.8f, 2, 0.4f, -0.3f}, {1.8f, 2, 0.4f, 0.3f}, {1.75f, 2.25f, 0.4f, 0.3f}}, 0.1f, g);
  } else if (op == ">") {
    lines({{1.8f, 1.7f, 0.4f, 0.3f}, {1.8f, 2.3f, 0.4f, -0.3f}}, 0.1f, g);
  } else if (op == ">>") {
    lines({{1.6f, 1.7f, 0.4f, 0.3f}, {2, 1.7f, 0.4f, 0.3f}, {1.6f, 2.3f, 0.4f, -0.3f}, {2, 2.3f, 0.4f, -0.3f}}, 0.1f, g);
  } else if (op == ">=") {
    lines({{1.8f, 1.7f, 0.4f, 0.3f}, {1.8f, 2.3f, 0.4f, -0.3f}, {1.85f, 2.55f, 0.4f, -0.3f}}, 0.1f, g);
  } else if (op == "Or") {
    lines({{1.8f, 1.6f, 0, 0.8f}, {2.2f, 1.6f, 0, 0.8f}}, 0.2f, g);
  } else if (op == "Xor") {
    // Xor draws a ring: a disc in g with a smaller disc in the background colour over it, then the
    // cross on top.
    AddSymbolEllipse(s, {1.4f, 1.4f, 1.2f, 1.2f}, g);
    AddSymbolEllipse(s, {1.6f, 1.6f, 0.8f, 0.8f}, disc);
    lines({addH, addV}, 0.2f, g);
  } else if (op == "BitOr") {
    lines({addV}, 0.2f, g);
  } else if (op == "Atan2") {
    // The arc goes through AddItem directly, so the graphics check has to be made here.
    if (SymbolsHaveGraphics())
      AddItem(s, 1, std::make_unique<CGOArc>(GoRect{1.485f, 1.55f, 0.7f, 0.9f}, g, 0.2f, 50.0f, 260.0f));
    lines({{2.1f, 1.7f, 0.45f, 0.6f}, {2.1f, 2.3f, 0.45f, -0.6f}}, 0.2f, g);
  } else if (op == "Hypot") {
    // The two legs use a colour blended from g and disc by MixArgb with weight 0.4, then the
    // hypotenuse is drawn in g at double width.
    lines({{1.55f, 2.3f, 0.8f, 0}, {2.35f, 2.3f, 0, -0.75f}}, 0.1f, MixArgb(g, disc, 0.4f));
    lines({{1.5f, 2.25f, 0.8f, -0.7f}}, 0.2f, g);
  } else {
    AddSymbolText(s, {1.1f, 1.1f, 2, 2}, op, 1.375f, g, kAlignCentre);
  }
}

// Same connectors and body as the label-with-status symbol, but without text or a status output.
void DefineRoundSymbol(CPrimitiveSymbol* s, int inType, int outType, const SymText& name) {
  SetSymbolRect(s, -1, 0, 6, 2);
  SetSymbolName(s, name);
  AddSymbolInput(s, 1, inType, SymText());
  AddSymbolOutput(s, 1, outType, SymText());
  AddSymbolRoundRect(s, {0, 0.4f, 4, 1.2f}, 0xFF606060);
}
