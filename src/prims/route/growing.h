#pragma once
// The growing connector side of the selector and the multiplexer: connectors appended at the
// end, taken off into a pool and given back from it, last removed first. Connector n of the
// side sits at row 2·n + 3 of the box.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/connector.h"

namespace route {

inline void Place(CConnectorBase* c, size_t index, int column) {
  c->SetIndex(static_cast<int>(index));
  c->SetOffsets(column, 2 * static_cast<int>(index) + 3);
}

// Every pooled connector appended again (typed `type`); true when the pool held any.
template <class C>
bool ReturnPool(std::vector<C*>& list, std::vector<C*>& pool, int32_t type, int column) {
  if (pool.empty()) return false;
  while (!pool.empty()) {
    C* c = pool.back();
    pool.pop_back();
    Place(c, list.size(), column);
    c->SetType(type);
    list.push_back(c);
  }
  return true;
}

// The last connector takes `type` and a new Template connector follows it; false (nothing
// changed) when the side is full.
template <class C>
bool AppendNew(CInst& owner, std::vector<C*>& list, size_t limit, int32_t type, int32_t templ, int column) {
  if (list.size() >= limit) return false;
  if (!list.empty()) list.back()->SetType(type);
  auto* c = new C(&owner, static_cast<int>(list.size()), column, 2 * static_cast<int>(list.size()) + 3);
  c->SetType(templ);
  list.push_back(c);
  return true;
}

// While at least two connectors of the side (from `first` on) are left and neither the last nor
// the one before it is linked, the last goes into the pool; then the last becomes Template.
template <class C>
void TrimUnlinked(std::vector<C*>& list, std::vector<C*>& pool, size_t first, int32_t templ) {
  while (list.size() >= first + 2 && !list.back()->IsLinked() && !list[list.size() - 2]->IsLinked()) {
    pool.push_back(list.back());
    list.pop_back();
  }
  if (list.size() > first) list.back()->SetType(templ);
}

// Grows until `index` exists and is not the last (free) connector: the pool first, else one
// new connector. Null when that would pass the side's limit (the last connector stays free).
template <class C>
C* GrowTo(CInst& owner, std::vector<C*>& list, std::vector<C*>& pool, size_t limit, int32_t index, int32_t type,
          int32_t templ, int column) {
  if (index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  while (i + 1 >= list.size()) {
    if (ReturnPool(list, pool, type, column)) continue;
    if (!AppendNew(owner, list, limit, type, templ, column)) break;
  }
  return i + 1 < list.size() ? list[i] : nullptr;
}

template <class C>
void DeletePool(std::vector<C*>& pool) {
  for (C* c : pool) delete c;
  pool.clear();
}

}  // namespace route
