#pragma once
// The preset components with the stand-in of the delay-compensation component (a plain component
// until it has its class), and the preset chain of the preset tests.
#include <cfloat>
#include <string>
#include <vector>

#include "editor/schematic_builder.h"
#include "engine/synth.h"
#include "host/preset_components.h"
#include "host/preset_manager.h"
#include "host/preset_storage.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/archive.h"

inline void RegisterPresetStandIns(ComponentFactory& factory) {
  factory.Register("CInstVSTDelayCompensation", &CreateComponent<CInst>);
}

// Both registrars (each added once however often this runs).
inline void InstallPresetComponents() {
  ComponentFactory::AddRegistrar(&RegisterPresetComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterPresetStandIns);
}

// The chain of the preset tests: a preset manager of 3 programs and, linked to its output 0 in
// this order, a Float, a Float Array of 4 elements and a String, each holding 3 programs with
// distinct values:
//   Float   stored 0.1 0.2 0.3, live 0.15
//   Array   stored program p element e = p + (e + 1) / 10, live 9 9 9 9
//   String  stored "a" "b" "c", live "live"
struct PresetChain {
  CSynth engine;
  CInstCustom* module = nullptr;
  CInstPresetManager* storage = nullptr;
  CInstPresetFloat* f = nullptr;
  CInstPresetFloatArray* a = nullptr;
  CInstPresetString* t = nullptr;

  PresetChain() {
    InstallPresetComponents();
    CSchematicBuilder root(*engine.GetRootModule());
    CSchematicBuilder b = root.AddModule(10, 10, "Synth");
    module = &b.Module();
    storage = &dynamic_cast<CInstPresetManager&>(b.Add(190, 1, 1));
    f = &dynamic_cast<CInstPresetFloat&>(b.Add(189, 20, 1));
    a = &dynamic_cast<CInstPresetFloatArray&>(b.Add(409, 20, 10));
    t = &dynamic_cast<CInstPresetString&>(b.Add(536, 20, 20));
    for (CInst* c : std::vector<CInst*>{f, a, t}) b.Link(*storage, 0, *c, 0);
    CSchematicBuilder::SetPayload(*storage, [](CArchive& ar) { ar << int32_t{0} << uint8_t{0} << int32_t{3}; });
    CSchematicBuilder::SetPayload(*f, [](CArchive& ar) {
      ar << int32_t{3} << 0.1f << 0.2f << 0.3f << uint8_t{0} << 0.15f << FLT_MAX << uint8_t{0};
    });
    CSchematicBuilder::SetPayload(*a, [](CArchive& ar) {
      ar << int32_t{3} << int32_t{4};
      for (int p = 0; p < 3; ++p)
        for (int e = 0; e < 4; ++e) ar << static_cast<float>(p) + static_cast<float>(e + 1) / 10.0f;
      ar << uint8_t{0} << 9.0f << 9.0f << 9.0f << 9.0f << FLT_MAX;
    });
    CSchematicBuilder::SetPayload(*t, [](CArchive& ar) {
      ar << int32_t{3} << std::string("a") << std::string("b") << std::string("c") << uint8_t{0}
         << std::string("live") << FLT_MAX;
    });
  }

  // Every stored value of the chain, to see whether a read changed anything.
  struct Stored {
    std::vector<float> f;
    std::vector<CFloatArray> a;
    std::vector<std::string> t;
    bool operator==(const Stored&) const = default;
  };
  Stored GetStored() const { return {f->GetStoredValues(), a->GetStoredArrays(), t->GetStoredTexts()}; }
};
