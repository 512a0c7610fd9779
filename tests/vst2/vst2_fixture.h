#pragma once
// The exported schematic of the VST2 tests and the settings it is exported with: three Mono
// inputs A to C, a MIDI input passed through to a MIDI output, a Mono output (A times the preset
// value "Gain"), a preset manager whose program count comes from the time signature's numerator
// (four programs at the default 4/4) and a delay-compensation component. The
// bare one: one Mono input straight into one Mono output, no presets.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/schematic_builder.h"
#include "engine/app_settings.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

inline CVst2ExportSettings Settings(const std::string& id = "abcd", int kind = 1) {
  CVst2ExportSettings s;
  s.m_exportType = kind;
  s.m_pluginName = "Fixture";
  s.m_vendorName = "Maker";
  s.m_pluginId = id;
  s.m_pluginVersion = 7;
  return s;
}

struct Fixture {
  std::unique_ptr<CSynth> engine = std::make_unique<CSynth>();
  CInstCustom* module = nullptr;

  explicit Fixture(bool bare) {
    CSchematicBuilder root(*engine->GetRootModule());
    CSchematicBuilder m = root.AddModule(10, 10, "Fixture");
    module = &m.Module();
    if (bare) {
      CInst& in = m.Add(75, 2, 2, "In");
      CInst& out = m.Add(9, 40, 2, "Out");
      m.Link(in, 0, out, 0);
      return;
    }
    CInst& a = m.Add(75, 2, 2, "A");
    m.Add(75, 2, 6, "B");
    m.Add(75, 2, 10, "C");
    CInst& midiIn = m.Add(73, 2, 30, "Notes");
    CInst& out = m.Add(9, 40, 2, "Out");
    CInst& midiOut = m.Add(74, 40, 30, "Echo");
    CInst& times = m.Add(20, 20, 2);
    m.Link(midiIn, 0, midiOut, 0);
    CInst& signature = m.Add(495, 2, 40);  // its numerator (4 at 4/4) is the program count
    CInst& manager = m.Add(190, 20, 40);
    CInst& gain = m.Add(189, 30, 40, "Gain");
    m.Link(a, 0, times, 0);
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

  std::vector<uint8_t> Stream(const CVst2ExportSettings& settings) {
    CMemFile memory;
    {
      CArchive ar(&memory, CArchive::store, 4096);
      WriteVst2Header(*module, ar, settings, true);
      ar.Close();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(memory.GetLength()));
    memory.SeekToBegin();
    if (!bytes.empty()) memory.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
  }
};

