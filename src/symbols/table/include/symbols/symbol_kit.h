#pragma once
// The construction kit with which the catalogue defines primitive symbols. Graphic items are made
// only in run modes 0, 4 and 5; connector definitions, names, boxes, areas and flags in every mode.
#include <cstdint>
#include <functional>
#include <string>

#include "symbols/primitive_symbol.h"

// A text given either literally or as a string-resource number (0: no text).
class SymText {
 public:
  SymText() = default;
  SymText(const char* s) : m_literal(s ? s : "") {}
  SymText(std::string s) : m_literal(std::move(s)) {}
  static SymText Resource(int id) {
    SymText t;
    t.m_resource = id;
    return t;
  }
  int GetResource() const { return m_resource; }
  // The literal, or the resource's text (empty when missing).
  std::string Load() const;

 private:
  int m_resource = 0;
  std::string m_literal;
};

// The texts of the string resources the symbols use. The deliverables carry none, so every resource
// reads as empty text; tests may install a table (null restores the empty one).
void SetSymbolStringTableForTests(std::function<std::string(int)> table);
std::string LoadSymbolString(int id);

// True in the run modes in which symbols get graphic items and standard boxes are laid out.
bool SymbolsHaveGraphics();

CPrimitiveSymbol* CreatePrimitiveSymbol(PrimitiveSymbolTable& table, int typeId);

int AddSymbolInput(CPrimitiveSymbol* s, float y, int type, const SymText& text);
int AddSymbolOutput(CPrimitiveSymbol* s, float y, int type, const SymText& text);
void SetSymbolRect(CPrimitiveSymbol* s, float x, float y, float w, float h);
void SetSymbolName(CPrimitiveSymbol* s, const SymText& name);
void AddSymbolNamedArea(CPrimitiveSymbol* s, const GoRect& r, const std::string& name);
void AddSymbolEllipse(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour);
void AddSymbolRect(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour);
void AddSymbolRoundRect(CPrimitiveSymbol* s, const GoRect& r, uint32_t colour);
void AddSymbolLine(CPrimitiveSymbol* s, const GoRect& line, uint32_t colour, float lineWidth);
void AddSymbolText(CPrimitiveSymbol* s, const GoRect& r, const SymText& text, float size, uint32_t colour,
                   int align);

void DefineStandardBox(CPrimitiveSymbol* s, const SymText& name, int titleFlag);
void AddStandardInput(CPrimitiveSymbol* s, int row, int type, const SymText& boxText,
                      const SymText& connectorText, float extraWidth);
void AddStandardOutput(CPrimitiveSymbol* s, int row, int type, const SymText& boxText,
                       const SymText& connectorText, float extraWidth);
void AddStandardInputGroupLabel(CPrimitiveSymbol* s, int firstRow, int rowCount, const SymText& text);
void AddStandardOutputGroupLabel(CPrimitiveSymbol* s, int firstRow, int rowCount, const SymText& text);
// Sizes the box from the measured labels and places them. Throws the integer 42 when the first two
// items are not the standard background and title.
void LayoutStandardSymbol(ITextMeasurer* measurer, CPrimitiveSymbol* s);

void DefineEditAreaSymbol(CPrimitiveSymbol* s, int inType, int outType, uint32_t frameColour,
                          const SymText& name, float width);
void DefineTypedOutputLabel(CPrimitiveSymbol* s, int type, const SymText& name);
void DefineTypedInputLabel(CPrimitiveSymbol* s, int type, const SymText& name);
void DefineConverterSymbol(CPrimitiveSymbol* s, int inType, int outType, const std::string& label,
                           float width);
void DefineLabelWithStatusSymbol(CPrimitiveSymbol* s, int inType, int outType, const std::string& label);
void DefineMathsSymbol(CPrimitiveSymbol* s, int in1Type, int in2Type, int outType, uint32_t discColour,
                       uint32_t glyphColour, const std::string& op);
void DefineRoundSymbol(CPrimitiveSymbol* s, int inType, int outType, const SymText& name);

// The label colour of the typed label faces.
uint32_t TypedLabelColour(int type);
