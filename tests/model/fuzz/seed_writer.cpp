// Writes seeds of the schematic fuzz target into the given folder: exported-module streams
// (the module record as the exporter saves it, then the two index paths of the tail) of small
// schematics built through the component factory with the front-panel classes installed.
//   fuzz_seed_writer <folder>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/synth.h"
#include "schematic_seeds.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

constexpr int kFloat = 2;






}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  InstallFrontPanelComponents();
  SetComponentCreator(&ComponentFactory::Create);
  bool ok = true;

  {  // A module with its front panel, its properties panel and an older panel inside.
    CSynth synth;
    CInstCustom* top = AddSeedModule(synth.GetRootModule(), "panel");
    top->AddChild(CInstModuleGui::kFrontPanel, 2, 2);
    top->AddChild(CInstModuleGui::kPropertiesPanel, 6, 2);
    CInstCustom* inner = AddSeedModule(top, "old");
    inner->AddChild(400, 2, 2);
    ok &= WriteSeed(folder, "panels", ExportedStream(top, {0}, {2}));
  }
  {  // A module whose panel and properties come from their proxies.
    CSynth synth;
    CInstCustom* top = AddSeedModule(synth.GetRootModule(), "proxies");
    CInstCustom* inner = AddSeedModule(top, "inner");
    inner->EnsurePanelProxy();
    inner->EnsurePropertiesProxy();
    top->EnsurePanelProxy();
    ok &= WriteSeed(folder, "proxies", ExportedStream(top));
  }
  {  // Wireless senders (401 and the module sender 419) with their stored receiver paths.
    CSynth synth;
    CInstCustom* top = AddSeedModule(synth.GetRootModule(), "wireless");
    CInstCustom* a = AddSeedModule(top, "A");
    auto* s = static_cast<CInstWirelessOut*>(top->AddChild(401, 4, 4));
    s->SetLabel("gain");
    s->SetInputType(0, kFloat);
    auto* s2 = static_cast<CInstWirelessOut*>(top->AddChild(kWirelessModuleSenderId, 4, 20));
    s2->SetLabel("gain");
    s2->SetInputType(0, kFloat);
    for (int i = 0; i < 2; ++i) {
      auto* r = static_cast<CInstWirelessIn*>(a->AddChild(402, 30, 4 + 16 * i));
      r->SetLabel("gain");
      r->SetOutputType(0, kFloat);
      r->SetReceiverNumber(static_cast<int16_t>(i + 3));
    }
    s->UpdateReceivers();
    s2->UpdateReceivers();
    ok &= WriteSeed(folder, "wireless_paths", ExportedStream(top, {0, 1}, {1, 0}));
  }
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
