#pragma once
// The exported schematic of the VST2 tests and the settings it is exported with: three Mono
// inputs A to C, a MIDI input passed through to a MIDI output, a Mono output (A times the preset
// value "Gain"), a preset manager whose program count comes from the time signature's numerator
// (four programs at the default 4/4) and a delay-compensation component. The
// bare one: one Mono input straight into one Mono output, no presets. Either may have a front
// panel of a given size, shown at a given display scale.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/schematic_builder.h"
#include "plugin_fixture.h"
#include "engine/app_settings.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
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

constexpr int kFrontPanelComponent = 1191;

struct Fixture {
  std::unique_ptr<CSynth> engine = std::make_unique<CSynth>();
  CInstCustom* module = nullptr;

  explicit Fixture(bool bare, CRectF panel = {}, float scale = 1.0f) {
    CSchematicBuilder root(*engine->GetRootModule());
    CSchematicBuilder m = root.AddModule(10, 10, "Fixture");
    module = &m.Module();
    if (panel.w > 0) {
      engine->GetRootModule()->SetZoom(scale);
      static_cast<CInstModuleGui&>(m.Add(kFrontPanelComponent, 2, 60)).SetPanelRect(false, panel);
    }
    if (bare) {
      CInst& in = m.Add(75, 2, 2, "In");
      CInst& out = m.Add(9, 40, 2, "Out");
      m.Link(in, 0, out, 0);
      return;
    }
    BuildPluginFixture(m, 3);
  }

  std::vector<uint8_t> Stream(const CVst2ExportSettings& settings) {
    return StoredBytes([&](CArchive& ar) { WriteVst2Header(*module, ar, settings, true); });
  }
};

