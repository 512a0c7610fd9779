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
#include "plugin_fixture.h"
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
    BuildPluginFixture(m, 5);
  }

  // The exported stream (VST3 header and the shared tail).
  std::vector<uint8_t> Stream() {
    return StoredBytes([&](CArchive& ar) { WriteVst3Header(*module, ar, FixtureSettings(), true); });
  }
};
