// Writes seeds of the schematic fuzz target that hold the data components: exported-module
// streams (the module record, then two empty index paths) of small schematics with every data
// class, linked and with saved state.
//   fuzz_seed_writer_data <folder>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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
#include "prims/data_components.h"
#include "prims/generic_components.h"

namespace {

// Type ids given to SetOutputType to retype a component's output. The names mark them as the
// string and the int array types.
constexpr int kString = 1, kIntArray = 24;

// State writes only int32 fields, so a float travels as its bit pattern. memcpy copies the four
// bytes without breaking aliasing rules.
int32_t Bits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}




// State given as the component's own record, written here field by field (int32 values).
void State(CInst* c, std::initializer_list<int32_t> values, int version = 157) {
  // The values go into an in-memory file and come back through LoadData, so the component takes
  // its state by the same path as a loaded record. The version is passed through unchanged.
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    for (int32_t v : values) out << v;
    // Close flushes the store archive; the scope ends it before the same file is read.
    out.Close();
  }
  // The file is rewound before loading, or the load archive would start after the written data.
  file.SeekToBegin();
  CArchive in(&file, CArchive::load);
  c->LoadData(in, version);
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 if any seed failed to write, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer_data <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  // The component sets and the factory creator are installed before any module is built; the
  // creator is cleared again at the end.
  InstallFrontPanelComponents();
  InstallGenericComponents();
  InstallDataComponents();
  SetComponentCreator(&ComponentFactory::Create);
  // The result is combined with &=, so each later seed is still written after a failure.
  bool ok = true;

  {  // Float maths and float arrays, chained.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "floats");
    CInst* previous = nullptr;
    // Each component's output 0 feeds input 0 of the next. After 37, previous is reset, so 37 ends
    // the chain with nothing linked after it.
    for (int id : {410, 411, 412, 413, 414, 415, 416, 417, 418, 39, 240, 305, 306, 99, 37}) {
      CInst* c = m->AddChild(id, 2, 2);
      if (previous) m->ConnectChildren(previous, c, 0, 0);
      previous = id == 37 ? nullptr : c;
    }
    CInst* fixed = m->AddChild(87, 12, 2);
    // A leading 3 followed by three float bit patterns.
    State(fixed, {3, Bits(1), Bits(0), Bits(2)});
    CInst* growable = m->AddChild(350, 12, 12);
    // A leading 2 followed by two float bit patterns.
    State(growable, {2, Bits(1.5f), Bits(-2.5f)});
    CInst* pick = m->AddChild(348, 22, 2);
    m->ConnectChildren(growable, pick, 0, 0);
    State(pick, {Bits(1.5f)});
    // Both 232 and 550 are fed from output 0 of the growable array.
    for (int id : {232, 550}) m->ConnectChildren(growable, m->AddChild(id, 22, 12), 0, 0);
    ok &= WriteSeed(folder, "data_floats", ExportedStream(m));
  }
  {  // Logic, counters, the case lookup and areas.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "logic");
    CInst* a = m->AddChild(439, 2, 2);
    // Output 0 of 439 feeds input 0 of each of 440, 1020 and 256.
    for (int id : {440, 1020, 256}) m->ConnectChildren(a, m->AddChild(id, 12, 2), 0, 0);
    CInst* rise = m->AddChild(197, 2, 12);
    CInst* fall = m->AddChild(198, 12, 12);
    m->ConnectChildren(a, rise, 0, 0);
    m->ConnectChildren(a, fall, 0, 0);
    State(rise, {1});  // the previous value, true
    CInst* counter = m->AddChild(326, 22, 2);
    m->ConnectChildren(rise, counter, 0, 0);
    State(counter, {41});
    CInst* upDown = m->AddChild(257, 22, 12);
    // The counter's output 0 goes to input 2 of 257, which the logic tests drive as its maximum.
    m->ConnectChildren(counter, upDown, 0, 2);
    m->AddChild(1006, 32, 2);
    CInst* join = m->AddChild(54, 32, 12);
    CInst* split = m->AddChild(130, 42, 12);
    CInst* both = m->AddChild(133, 42, 2);
    m->ConnectChildren(join, split, 0, 0);
    m->ConnectChildren(join, both, 0, 0);
    // One output linked to both inputs of 133, so a single source reaches two inputs.
    m->ConnectChildren(join, both, 0, 1);
    ok &= WriteSeed(folder, "data_logic", ExportedStream(m));
  }
  {  // Integer operations, array, picker, queue, stack, loop, transition.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "ints");
    CInst* previous = nullptr;
    // This chain links each output 0 to input 1 of the next, unlike the float chain.
    for (int id : {507, 1022, 1021, 1023, 303, 508, 509}) {
      CInst* c = m->AddChild(id, 2, 2);
      if (previous) m->ConnectChildren(previous, c, 0, 1);
      previous = c;
    }
    CInst* array = m->AddChild(336, 12, 2);
    // A leading 3 followed by 7, -1 and the largest int32, so the seed holds the extreme value.
    State(array, {3, 7, -1, 2147483647});
    CInst* pick = m->AddChild(337, 22, 2);
    m->ConnectChildren(array, pick, 0, 0);
    CInst* queue = m->AddChild(587, 12, 12);
    State(queue, {2, 1, 2});
    CInst* stack = m->AddChild(588, 22, 12);
    m->ConnectChildren(queue, stack, 2, 4);
    CInst* loop = m->AddChild(272, 32, 2);
    // Step output 1 is fed back into input 2 of the same loop, the feedback that int_test checks.
    m->ConnectChildren(loop, loop, 1, 2);
    m->ConnectChildren(loop, m->AddChild(266, 32, 12), 0, 0);
    ok &= WriteSeed(folder, "data_ints", ExportedStream(m));
  }
  {  // Builders and splitters, typed by their links, fixed, and with spares.
    CSynth synth;
    CInstCustom* m = AddSeedModule(synth.GetRootModule(), "builders");
    CInst* builder = m->AddChild(1059, 12, 2);
    // Three 410 components, placed 4 apart, feed builder inputs 0 to 2.
    for (int i = 0; i < 3; ++i) m->ConnectChildren(m->AddChild(410, 2, 2 + 4 * i), builder, 0, i);
    CInst* split = m->AddChild(1063, 22, 2);
    m->ConnectChildren(builder, split, 0, 0);
    for (int i = 0; i < 2; ++i) m->ConnectChildren(split, m->AddChild(411, 32, 2 + 4 * i), i, 0);
    for (int id : {1007, 1008, 1009}) m->AddChild(id, 12, 20);
    CInst* strings = m->AddChild(1063, 22, 20);
    // These spares have no links, so their output types come only from SetOutputType.
    strings->SetOutputType(0, kString);
    CInst* ints = m->AddChild(1059, 22, 30);
    ints->SetOutputType(0, kIntArray);
    ok &= WriteSeed(folder, "data_builders", ExportedStream(m));
  }
  // Unregisters the creator before the synths' scopes have all ended and the program exits.
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
