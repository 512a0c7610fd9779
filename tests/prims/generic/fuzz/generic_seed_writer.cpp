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
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "prims/generic_components.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kString = 1, kFloat = 2, kInt = 3, kArea = 8, kColour = 13, kBoolean = 15, kFloatArray = 23,
              kIntArray = 24, kStringArray = 33;

Bytes Stream(CInst* module) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    module->SaveToArchive(out);
    out << int32_t{0} << int32_t{0};  // no preset manager, no delay compensation
    out.Close();
  }
  Bytes bytes(file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A seed must read back in full into a fresh engine.
bool Write(const std::filesystem::path& folder, const char* name, Bytes bytes) {
  try {
    CSynth engine;
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive in(&file, CArchive::load);
    ExportedModuleTail tail;
    LoadExportedModule(engine, in, &tail);
    uint8_t rest;
    if (in.Read(&rest, 1) != 0) throw std::runtime_error("bytes left after the tail");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s does not read back: %s\n", name, e.what());
    return false;
  }
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

CInstCustom* Module(CSynth& synth, const char* label) {
  auto* m = static_cast<CInstCustom*>(synth.GetRootModule()->AddChild(1, 10, 10));
  m->SetLabel(label);
  return m;
}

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
    CInstCustom* m = Module(synth, "arith");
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
    ok &= Write(folder, "generic_arith", Stream(m));
  }
  {  // Compare with every operator, change detectors and T-switches of every kind.
    CSynth synth;
    CInstCustom* m = Module(synth, "kept");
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
    ok &= Write(folder, "generic_kept", Stream(m));
  }
  {  // Goals, one reached, and the progress display.
    CSynth synth;
    CInstCustom* m = Module(synth, "goals");
    m->AddChild(1072, 2, 2);
    CInst* reached = m->AddChild(1071, 12, 2);
    reached->SetLabel("first");
    reached->L2R_TriggerId(reached->NewEventStamp(), 0);
    m->AddChild(1071, 12, 8)->SetInputType(0, kString);
    ok &= Write(folder, "generic_goals", Stream(m));
  }
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
