/*
 * Holds the process-wide primitive symbol table and the small CPrimitiveSymbol queries.
 * GetPrimitiveSymbol range-checks the id first, then TheTable builds the table on first need under
 * a mutex and publishes it through an atomic pointer, so later readers skip the lock. A build
 * clears every slot and runs the three registration parts in order, with a text measurer only in
 * the graphics run modes.
 */
#include <atomic>
#include <mutex>

#include "engine/run_state.h"
#include "symbols/primitive_symbol.h"
#include "symbols/symbol_kit.h"

CPrimitiveSymbol::~CPrimitiveSymbol() = default;

const GoRect* CPrimitiveSymbol::FindNamedArea(const std::string& name) const {
  auto it = m_areas.find(name);
  return it == m_areas.end() ? nullptr : &it->second;
}

bool CPrimitiveSymbol::HasTag(const std::string& tag) const {
  for (const std::string& t : m_tags)
    if (t == tag) return true;
  return false;
}

// Connectors with a null type symbol are skipped, and inputs are searched before outputs.
bool CPrimitiveSymbol::HasConnectorOfType(int type) const {
  for (const ConnectorDef& d : m_inputs)
    if (d.typeSymbol && d.typeSymbol->GetType() == type) return true;
  for (const ConnectorDef& d : m_outputs)
    if (d.typeSymbol && d.typeSymbol->GetType() == type) return true;
  return false;
}

void CPrimitiveSymbol::Draw(Gdiplus::Graphics* g, float scale, float x, float y, bool shadow) const {
  for (const SymbolItem& item : m_items) {
    if (shadow && !(item.layer & kLayerNoShadow))
      item.obj->DrawShadow(g, scale, x, y);
    else
      item.obj->DrawIfVisible(g, scale, x, y);
  }
}

void BuildPrimitiveSymbolTable(PrimitiveSymbolTable& table) {
  for (auto& slot : table) slot.reset();
  // The measurer stays null outside the graphics run modes, and the parts receive it as it is; it
  // is destroyed when this function returns.
  std::unique_ptr<ITextMeasurer> measurer;
  if (SymbolsHaveGraphics()) measurer = CreateTextMeasurer();
  RegisterPrimitiveSymbolsPart1(table, measurer.get());
  RegisterPrimitiveSymbolsPart2(table, measurer.get());
  RegisterPrimitiveSymbolsPart3(table, measurer.get());
}

namespace {

// The process-wide table: built once under the mutex, published through the atomic pointer, released
// at process exit by the owner.
struct SymbolTableOwner {
  std::mutex mutex;
  std::unique_ptr<PrimitiveSymbolTable> table;
  std::atomic<PrimitiveSymbolTable*> published{nullptr};
};
SymbolTableOwner& Owner() {
  static SymbolTableOwner owner;
  return owner;
}

PrimitiveSymbolTable& TheTable() {
  SymbolTableOwner& o = Owner();
  // The acquire load pairs with the release store below, so a non-null pointer means the table is
  // fully built.
  if (PrimitiveSymbolTable* t = o.published.load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> lock(o.mutex);
  // Checked again under the lock, because another thread may have built the table in the meantime.
  // Building into a local first means that a throw leaves the owner empty, and the next call tries
  // again.
  if (!o.table) {
    auto t = std::make_unique<PrimitiveSymbolTable>();
    BuildPrimitiveSymbolTable(*t);
    o.table = std::move(t);
    o.published.store(o.table.get(), std::memory_order_release);
  }
  return *o.table;
}

}  // namespace

CPrimitiveSymbol* GetPrimitiveSymbol(uint32_t typeId) {
  // Unsigned wraparound lets one test cover both ends: 0 wraps to 4294967295 and 1200 gives 1199,
  // both above 1198, while 1 to 1199 pass.
  if (typeId - 1u > 1198u) return nullptr;
  return TheTable()[typeId].get();
}

void ResetPrimitiveSymbolsForTests() {
  SymbolTableOwner& o = Owner();
  std::lock_guard<std::mutex> lock(o.mutex);
  // Clears the published pointer before freeing the table, so the fast path stops handing out the
  // old one; the lock keeps a concurrent first build out while this runs.
  o.published.store(nullptr, std::memory_order_release);
  o.table.reset();
}
