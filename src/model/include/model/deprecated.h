#pragma once
// Retired component types. Stored schematics still hold components of types that the system no
// longer implements. Each retired type id makes a CInstDeprecated: a module (it bears type id 1)
// filled from the built-in module that stands in for the type, which reads the old component
// record so that the data after it stays in step, and from then on behaves and saves as an
// ordinary module. Which built-in module stands in for which id is data
// (data/model/retired_types.txt, compiled into RetiredTypeRows by tools/retiredgen).
#include <cstdint>
#include <span>

#include "model/module.h"

// One retired id and the "MODULE" resource that stands in for it.
struct RetiredTypeRow {
  uint16_t typeId;
  uint16_t resourceId;
};

// Ascending by type id.
std::span<const RetiredTypeRow> RetiredTypeRows();
// The resource of a retired id; 4500 (the pass-through module) for an id without one.
int RetiredTypeModuleResource(int typeId);

class CInstDeprecated : public CInstCustom {
 public:
  // The module of the retired id's resource, placed at (x, y).
  CInstDeprecated(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstDeprecated() override;

  // The old component record: position and label (an empty label keeps the module's own), then
  // the old type's payload, discarded or handed to the inner component that reads it. Short data
  // raises the archive's end-of-file exception; a payload whose reader the module lacks raises
  // "Schematic Load: Type (%d) not found" with the reader's type id.
  void LoadFromArchive(CArchive& ar, int32_t version) override;
  // Only the retired front panel (146) and FFT graph (178) do anything here.
  void ReLinkStreamInputs() override;

  int GetRetiredTypeId() const { return m_retiredTypeId; }

 private:
  uint16_t m_retiredTypeId;
};

// Fits the inner front panel of a retired front-panel module (146) to an area: its panel extent
// becomes (width + 4, height + 2) and its inner rectangle the area, announced to the panel's
// views. The front-panel code installs it; without one nothing is fitted.
using RetiredPanelFit = void (*)(CInst* panel, const CRectF& area);
void SetRetiredPanelFit(RetiredPanelFit fit);
