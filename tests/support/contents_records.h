#pragma once
// Module-contents records written byte by byte for the component record tests: a child record, the
// contents record around children and links, a link record, and a module's contents saved and loaded.
#include <vector>

#include "model/module.h"
#include "record_bytes.h"

// A child record: type id, position of the version's form, empty label, then the component's data.
inline Rec Child(int version, int typeId, const Rec& data = Rec()) {
  return Rec().u16(typeId).pos(version, 3, 4).str("").add(data);
}

inline Rec Contents(const std::vector<Rec>& children, const Rec& links = Rec(), int linkCount = 0) {
  Rec r;
  r.u8(static_cast<unsigned>(children.size()));
  for (const Rec& c : children) r.add(c);
  return r.u16(static_cast<unsigned>(linkCount)).add(links);
}

// A link record from version 126 on: no bend points, ends and orders.
inline Rec LinkRecord(int from, int out, int to, int in) {
  return Rec().u8(0).u16(from).u8(out).u16(to).u8(in).u8(0).u8(0);
}

inline Bytes SaveContents(CInstCustom* module) {
  return WriteAll([&](CArchive& ar) { module->GetContents().Save(ar); });
}

inline void LoadContents(CInstCustom* module, const Bytes& bytes, int version) {
  ReadAll(bytes, [&](CArchive& ar) { module->GetContents().Load(ar, version); });
}
