#pragma once
// Primitive symbols: the face and connector interface of every primitive component type, held in
// one process-wide table of 1200 slots built once, in the run mode then in force.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "symbols/connector_types.h"

struct ConnectorDef {
  const CInOutSymbol* typeSymbol = nullptr;  // not owned
  std::string text;
  float x = 0;
  float y = 0;
};

// Layer bits of a graphic item.
enum SymbolLayer : uint32_t {
  kLayerNoShadow = 1u << 0,
  kLayerStdBackground = 1u << 1,
  kLayerStdTitle = 1u << 2,
  kLayerInputLabel = 1u << 3,
  kLayerOutputLabel = 1u << 4,
  kLayerInputGroupLabel = 1u << 5,
  kLayerOutputGroupLabel = 1u << 6,
};

struct SymbolItem {
  uint32_t layer = 0;
  std::unique_ptr<CGraphicsObj> obj;
};

// Symbol flags.
enum SymbolFlag : uint32_t {
  kSymbolExportable = 0x01,
  kSymbolSuperseded = 0x08,
  kSymbolToolboxBadge = 0x10,
  kSymbolResearch = 0x20,
  kSymbolHostCallbackExportable = 0x40,
  kSymbolNotInHostCallback = 0x80,
};

class CPrimitiveSymbol {
 public:
  CPrimitiveSymbol() = default;
  ~CPrimitiveSymbol();
  CPrimitiveSymbol(const CPrimitiveSymbol&) = delete;
  CPrimitiveSymbol& operator=(const CPrimitiveSymbol&) = delete;

  int16_t GetTypeId() const { return m_typeId; }
  void SetTypeId(int16_t id) { m_typeId = id; }
  std::string GetTitle() const { return m_name; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const GoRect& GetRect() const { return m_box; }
  GoRect& Rect() { return m_box; }
  const std::map<std::string, GoRect>& GetNamedAreas() const { return m_areas; }
  void AddNamedArea(const std::string& name, const GoRect& r) { m_areas[name] = r; }
  const GoRect* FindNamedArea(const std::string& name) const;
  const std::vector<SymbolItem>& GetItems() const { return m_items; }
  std::vector<SymbolItem>& Items() { return m_items; }
  const std::vector<ConnectorDef>& GetInputs() const { return m_inputs; }
  const std::vector<ConnectorDef>& GetOutputs() const { return m_outputs; }
  std::vector<ConnectorDef>& Inputs() { return m_inputs; }
  std::vector<ConnectorDef>& Outputs() { return m_outputs; }
  const std::string& GetCategory() const { return m_category; }
  void SetCategory(std::string c) { m_category = std::move(c); }
  const std::vector<std::string>& GetTags() const { return m_tags; }
  void SetTags(std::vector<std::string> tags) { m_tags = std::move(tags); }
  bool HasTag(const std::string& tag) const;
  uint32_t GetFlags() const { return m_flags; }
  void AddFlags(uint32_t bits) { m_flags |= bits; }
  bool HasConnectorOfType(int type) const;

  // Draws the items in order; with shadow, items without the no-shadow bit draw their shadows.
  void Draw(Gdiplus::Graphics* g, float scale, float x, float y, bool shadow) const;

 private:
  int16_t m_typeId = 0;
  std::string m_name;
  GoRect m_box;
  std::map<std::string, GoRect> m_areas;
  std::vector<SymbolItem> m_items;
  std::vector<ConnectorDef> m_inputs;
  std::vector<ConnectorDef> m_outputs;
  std::string m_category;
  std::vector<std::string> m_tags;
  uint32_t m_flags = 0;
};

inline constexpr int kPrimitiveSymbolSlots = 1200;
using PrimitiveSymbolTable = std::array<std::unique_ptr<CPrimitiveSymbol>, kPrimitiveSymbolSlots>;

// The symbol of a type id, or null outside 1 to 1199 and for ids without a symbol. Builds the table
// on the first call that passes the range test (thread-safe).
CPrimitiveSymbol* GetPrimitiveSymbol(uint32_t typeId);

// Fills a table from the catalogue in the current run mode.
void BuildPrimitiveSymbolTable(PrimitiveSymbolTable& table);
void RegisterPrimitiveSymbolsPart1(PrimitiveSymbolTable& table, ITextMeasurer* measurer);
void RegisterPrimitiveSymbolsPart2(PrimitiveSymbolTable& table, ITextMeasurer* measurer);
void RegisterPrimitiveSymbolsPart3(PrimitiveSymbolTable& table, ITextMeasurer* measurer);

// Tests only: drops the table so that the next call builds it again in the run mode then in force.
// No symbol pointer taken before may be used afterwards.
void ResetPrimitiveSymbolsForTests();
