// demogen: writes the example schematic that ./dev demo exports and renders.
//   demogen FILE
// One module: a Mono input "In" multiplied by the preset value "Gain" into a Mono output "Out"; a
// preset manager drives the value (stored 0.5, 0.25, 1.0 for three programs; the count input is
// unlinked, so the plug-in has one program). A front panel of 24 x 12 grid squares is the
// plug-in's editor: a dark plate over the whole panel, a knob-like disc in the right square and
// the label "GAIN" in the left one, both squares taken from the panel's own area. The file is the
// module record with its type id first, as the exporter's loader and qxexport read it.
#include <cfloat>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "editor/schematic_builder.h"
#include "engine/component_install.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

constexpr int kMonoInput = 75;
constexpr int kMonoOutput = 9;
constexpr int kPresetFloat = 189;
constexpr int kPresetManager = 190;
constexpr int kStreamMultiply = 20;
constexpr int kFrontPanel = 1191;
constexpr int kViewArea = 420;
constexpr int kAreaToFloat = 130;
constexpr int kFloatToArea = 54;
constexpr int kColour = 171;  // a colour as chosen in a colour dialog (stored red, green, blue)
constexpr int kFillRect = 218;
constexpr int kFillEllipse = 220;
constexpr int kDrawText = 96;
constexpr int kFont = 215;
constexpr int kStringArray = 338;
constexpr int kStringGetAt = 273;
constexpr int kFloatGetAt = 348;

CInst& Colour(CSchematicBuilder& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl) {
  CInst& c = b.Add(kColour, x, y);
  CSchematicBuilder::SetPayload(c, [&](CArchive& ar) { ar << r << g << bl; });
  return c;
}

// The panel's drawing: each drawer's View output leads to the next, which draws on top.
void BuildPanel(CSchematicBuilder& b, CInst& panel) {
  CInst& whole = b.Add(kViewArea, 30, 30);
  b.Link(panel, 0, whole, 0);
  CInst& plate = b.Add(kFillRect, 44, 30);
  b.Link(panel, 0, plate, 0);
  b.Link(whole, 0, plate, 1);
  b.Link(Colour(b, 30, 36, 0x2E, 0x36, 0x44), 0, plate, 2);

  // x, y, width, height of the panel; the squares are height x height at the left and right.
  CInst& sides = b.Add(kAreaToFloat, 30, 44);
  b.Link(whole, 0, sides, 0);
  CInst& right = b.Add(kFloatToArea, 44, 44);
  b.Link(sides, 3, right, 0);
  b.Link(sides, 1, right, 1);
  b.Link(sides, 3, right, 2);
  b.Link(sides, 3, right, 3);
  CInst& left = b.Add(kFloatToArea, 44, 52);
  b.Link(sides, 0, left, 0);
  b.Link(sides, 1, left, 1);
  b.Link(sides, 3, left, 2);
  b.Link(sides, 3, left, 3);

  CInst& knob = b.Add(kFillEllipse, 58, 30);
  b.Link(plate, 0, knob, 0);
  b.Link(right, 0, knob, 1);
  b.Link(Colour(b, 58, 36, 0xC8, 0xCC, 0xD2), 0, knob, 2);

  CInst& words = b.Add(kStringArray, 58, 44);
  CSchematicBuilder::SetPayload(words, [](CArchive& ar) { ar << int32_t{1} << std::string("GAIN"); });
  // The element picked from the array, as the picker keeps it in its record.
  CInst& word = b.Add(kStringGetAt, 72, 44);
  CSchematicBuilder::SetPayload(word, [](CArchive& ar) { ar << std::string("GAIN"); });
  b.Link(words, 0, word, 0);
  CInst& label = b.Add(kDrawText, 72, 30);
  b.Link(knob, 0, label, 0);
  b.Link(left, 0, label, 1);
  b.Link(Colour(b, 72, 36, 0xF0, 0xA0, 0x30), 0, label, 2);
  b.Link(word, 0, label, 3);
  // The label's font: the default family, 3 grid squares high (a kept element, as above).
  CInst& font = b.Add(kFont, 86, 30);
  CInst& size = b.Add(kFloatGetAt, 86, 44);
  CSchematicBuilder::SetPayload(size, [](CArchive& ar) { ar << 3.0f; });
  b.Link(size, 0, font, 1);
  b.Link(font, 0, label, 4);
}

void Build(CInstCustom& module) {
  CSchematicBuilder b(module);
  CInst& in = b.Add(kMonoInput, 2, 4, "In");
  CInst& times = b.Add(kStreamMultiply, 16, 4);
  CInst& out = b.Add(kMonoOutput, 30, 4, "Out");
  CInst& manager = b.Add(kPresetManager, 2, 20);
  CInst& gain = b.Add(kPresetFloat, 20, 20, "Gain");
  b.Link(in, 0, times, 0);
  b.Link(gain, 0, times, 1);
  b.Link(times, 0, out, 0);
  b.Link(manager, 0, gain, 0);
  // Current program 0, unlocked, three programs; the gain of each program, then the live value.
  CSchematicBuilder::SetPayload(manager, [](CArchive& ar) { ar << int32_t{0} << uint8_t{0} << int32_t{3}; });
  CSchematicBuilder::SetPayload(gain, [](CArchive& ar) {
    ar << int32_t{3} << 0.5f << 0.25f << 1.0f << uint8_t{0} << 0.5f << FLT_MAX << uint8_t{0};
  });
  manager.GetOutputConnector(0)->L2R_SetNProgs(3, false);
  auto& panel = static_cast<CInstModuleGui&>(b.Add(kFrontPanel, 2, 30));
  panel.SetPanelRect(false, CRectF{0, 0, 24, 12});
  BuildPanel(b, panel);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: demogen FILE\n", stderr);
    return 2;
  }
  try {
    InstallBuiltComponents();
    auto engine = std::make_unique<CSynth>();
    CSchematicBuilder root(*engine->GetRootModule());
    CInstCustom& module = root.AddModule(10, 10, "Gain").Module();
    Build(module);
    CFile file(argv[1], CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store, 4096);
    module.SaveToArchive(ar);
    ar.Close();
    file.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demogen: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "demogen: the schematic could not be written\n");
    return 1;
  }
  return 0;
}
