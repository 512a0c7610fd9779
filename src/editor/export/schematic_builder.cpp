// Building schematics in code.
#include "editor/schematic_builder.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "engine/run_state.h"
#include "model/link.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

CInst& CSchematicBuilder::Add(int typeId, int x, int y, const std::string& label) {
  // AddChild returns null when no class makes the type id.
  CInst* c = m_module.AddChild(typeId, x, y);
  if (!c) {
    char text[64];
    // The text with any int type id fits in the 64 bytes.
    std::snprintf(text, sizeof text, "Schematic Build: Type (%d) not found", typeId);
    throw std::runtime_error(text);
  }
  c->SetLabel(label);
  return *c;
}

CSchematicBuilder CSchematicBuilder::AddModule(int x, int y, const std::string& label) {
  // The cast relies on type 1 making a module; the new builder adds to that child module.
  return CSchematicBuilder(static_cast<CInstCustom&>(Add(1, x, y, label)));
}

CInst& CSchematicBuilder::Child(int index) const {
  const auto& children = m_module.GetContents().GetChildren();
  // A null entry in the child list is treated like a missing index.
  if (index < 0 || static_cast<size_t>(index) >= children.size() || !children[static_cast<size_t>(index)]) {
    throw std::out_of_range("Schematic Build: no child " + std::to_string(index));
  }
  return *children[static_cast<size_t>(index)];
}

CLink& CSchematicBuilder::Link(CInst& from, int output, CInst& to, int input) {
  // ConnectChildren returns null when either connector index does not exist.
  CLink* link = m_module.ConnectChildren(&from, &to, output, input);
  if (!link) {
    throw std::out_of_range("Schematic Build: no link from output " + std::to_string(output) + " to input " +
                            std::to_string(input));
  }
  return *link;
}

void CSchematicBuilder::SetPayload(CInst& component, const std::function<void(CArchive&)>& write) {
  CMemFile bytes;
  {
    CArchive out(&bytes, CArchive::store);
    write(out);
    // Closing inside the block flushes the store archive into the memory file before it is rewound
    // and read back.
    out.Close();
  }
  bytes.SeekToBegin();
  CArchive in(&bytes, CArchive::load);
  component.LoadData(in, GetSchematicVersion());
}
