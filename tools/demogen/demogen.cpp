// demogen: writes the example schematic that ./dev demo exports and renders.
//   demogen FILE
// One module: a Mono input "In" multiplied by the preset value "Gain" into a Mono output "Out"; a
// preset manager drives the value (stored 0.5, 0.25, 1.0 for three programs; the count input is
// unlinked, so the plug-in has one program). A front panel of 24 x 12 grid squares is the
// plug-in's editor. The file is the module record with its type
// id first, as the exporter's loader and qxexport read it.
#include <cfloat>
#include <cstdio>
#include <exception>
#include <memory>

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
