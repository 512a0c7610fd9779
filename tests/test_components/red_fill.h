#pragma once
// Components that only tests put in a schematic, registered only where a test asks for them (the
// test variant of the VST3 bundle, and the test processes that build its schematics).
//
// CInstRedFill fills an area of its panel red and forwards the draw down its View output. The
// area (grid units of the panel, four floats) is its stored data. In the test variant it takes
// the type id of the custom-drawing placeholder (370), whose connectors it keeps: View in,
// String in (unused), View out. UI thread.
#include <cstdint>

#include "gui/view_base.h"
#include "model/values.h"

class ComponentFactory;

inline constexpr uint32_t kTestRed = 0xFFFF0000u;
inline constexpr int kRedFillTypeId = 370;

class CInstRedFill final : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  const CRectF& GetArea() const { return m_area; }

 private:
  CRectF m_area{0, 0, 0, 0};
};

// Registers the test components over the classes they stand in for; add it after the built
// components' registrars so that it runs last.
void RegisterTestComponentCreators(ComponentFactory& factory);
