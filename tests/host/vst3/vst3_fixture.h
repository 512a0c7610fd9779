#pragma once
// The exported schematic of the VST3 tests: five Mono inputs A to E, a MIDI input, a Mono output
// (A times the preset value) and a MIDI output (the MIDI input passed through), a preset manager whose program count comes from the time signature's
// numerator (4 programs at the default 4/4) with one preset value, and a delay-compensation
// component. The stream is the one the VST3 writer appends to the run-time file.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/export.h"
#include "editor/schematic_builder.h"
#include "engine/app_settings.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

inline CVst3ExportSettings FixtureSettings() {
  CVst3ExportSettings s;
  s.m_exportType = 18;  // Fx|Tools
  s.m_pluginName = "Fixture";
  s.m_vendorName = "Maker";
  s.m_pluginVersion = 7;
  s.m_classId = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  return s;
}

struct Vst3Fixture {
  std::unique_ptr<CSynth> engine = std::make_unique<CSynth>();
  CInstCustom* module = nullptr;

  Vst3Fixture() {
    CSchematicBuilder root(*engine->GetRootModule());
    CSchematicBuilder m = root.AddModule(10, 10, "Fixture");
    module = &m.Module();
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) m.Add(75, 2, 2 + 4 * i, names[i]);  // Mono in
    CInst& midiIn = m.Add(73, 2, 30, "Notes");
    CInst& out = m.Add(9, 40, 2, "Out");  // Mono out
    CInst& midiOut = m.Add(74, 40, 30, "Echo");
    CInst& times = m.Add(20, 20, 2);  // stream multiply
    m.Link(midiIn, 0, midiOut, 0);
    CInst& signature = m.Add(495, 2, 40);
    CInst& manager = m.Add(190, 20, 40);
    CInst& gain = m.Add(189, 30, 40, "Gain");
    m.Link(m.Child(0), 0, times, 0);
    m.Link(gain, 0, times, 1);
    m.Link(times, 0, out, 0);
    m.Link(signature, 0, manager, 0);
    m.Link(manager, 0, gain, 0);
    CSchematicBuilder::SetPayload(manager, [](CArchive& ar) { ar << int32_t{0} << uint8_t{0} << int32_t{4}; });
    CSchematicBuilder::SetPayload(gain, [](CArchive& ar) {
      ar << int32_t{4} << 0.5f << 0.25f << 1.0f << 0.75f << uint8_t{0} << 0.5f << FLT_MAX << uint8_t{0};
    });
    manager.GetOutputConnector(0)->L2R_SetNProgs(4, false);
    m.Add(453, 20, 50);
  }

  // The exported stream (VST3 header and the shared tail).
  std::vector<uint8_t> Stream() {
    CMemFile memory;
    {
      CArchive ar(&memory, CArchive::store, 4096);
      WriteVst3Header(*module, ar, FixtureSettings(), true);
      ar.Close();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(memory.GetLength()));
    memory.SeekToBegin();
    if (!bytes.empty()) memory.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
  }
};
