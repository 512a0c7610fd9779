// Writes seeds of the schematic fuzz target that hold the generic components: exported-module
// streams (the module record, then two empty index paths) of small schematics with every generic
// class, typed, linked and with kept values and reached goals.
//   fuzz_seed_writer_generic <folder>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/synth.h"
#include "schematic_seeds.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "prims/generic_components.h"

namespace {

constexpr int kString = 1, kFloat = 2, kInt = 3, kArea = 8, kColour = 13, kBoolean = 15, kFloatArray = 23,
              kIntArray = 24, kStringArray = 33;




}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer_generic <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  InstallFrontPanelComponents();
  InstallGenericComponents();
  SetComponentCreator(&ComponentFactory::Create);
  bool ok = true;

  {  // Arithmetic: every member, older ids among them, typed and chained.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "arith");
    CInst* add = m->AddChild(1042, 2, 2);
    add->SetInputType(0, kFloat);
    CInst* sub = m->AddChild(548, 12, 2);
    CInst* mul = m->AddChild(289, 22, 2);
    CInst* div = m->AddChild(1045, 2, 12);
    div->SetInputType(0, kIntArray);
    CInst* strings = m->AddChild(1042, 12, 12);
    strings->SetInputType(0, kString);
    strings->SetInputType(1, kStringArray);
    for (int id : {1046, 299, 1047, 1170, 301, 1194, 1199, 302, 547, 1168, 148}) m->AddChild(id, 30, 2);
    m->ConnectChildren(add, sub, 0, 1);
    m->ConnectChildren(mul, div, 0, 1);
    ok &= WriteSeed(folder, "generic_arith", ExportedStream(m));
  }
  {  // Compare with every operator, change detectors and T-switches of every kind.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "kept");
    for (int id : {1048, 309, 314, 1051, 1052}) m->AddChild(id, 2, 2);
    CInst* cmp = m->AddChild(1049, 2, 12);
    cmp->SetInputType(0, kFloatArray);
    CInst* previous = nullptr;
    for (int type : {kFloat, kInt, kString, kBoolean, kColour, kArea, kFloatArray, kIntArray, kStringArray}) {
      CInst* changed = m->AddChild(1058, 12, 2);
      changed->SetInputType(0, type);
      CInst* t = m->AddChild(1053, 22, 2);
      t->SetInputType(0, type);
      t->L2R_TriggerId(t->NewEventStamp(), 1);
      if (previous) m->ConnectChildren(previous, t, 0, 1);
      previous = changed;
    }
    for (int id : {90, 100, 104, 129, 496, 497, 498}) m->AddChild(id, 30, 2);
    ok &= WriteSeed(folder, "generic_kept", ExportedStream(m));
  }
  {  // Goals, one reached, and the progress display.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "goals");
    m->AddChild(1072, 2, 2);
    CInst* reached = m->AddChild(1071, 12, 2);
    reached->SetLabel("first");
    reached->L2R_TriggerId(reached->NewEventStamp(), 0);
    m->AddChild(1071, 12, 8)->SetInputType(0, kString);
    ok &= WriteSeed(folder, "generic_goals", ExportedStream(m));
  }
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
