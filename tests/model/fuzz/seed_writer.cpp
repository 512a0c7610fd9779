// Writes seeds of the schematic fuzz target into the given folder: exported-module streams
// (the module record as the exporter saves it, then the two index paths of the tail) of small
// schematics built through the component factory with the front-panel classes installed, and
// one shared tail of a plug-in file (the bitmap record with pictures ahead of the module stream).
//   fuzz_seed_writer <folder>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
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

// The bitmap record of the engine's store (written as the exporter writes it).
SeedBytes PictureRecord(CSynth& engine) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    engine.GetBitmapStore().Save(out);
    out.Close();
  }
  SeedBytes bytes(file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A w x h picture of the store, of its own colours.
void AddPicture(CSynth& engine, int w, int h, uint32_t seed) {
  auto image = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
  for (int i = 0; i < w * h; ++i) image->SetPixel(i % w, i / w, Gdiplus::Color((seed + uint32_t(i) * 0x2F1D0B) | 0x40000000u));
  auto* picture = new CPXBitmap(CopyPremultiplied(*image).release());
  picture->SetSourceImage(std::move(image));
  engine.GetBitmapStore().Add(picture);
}

// The record must load its pictures and the module stream after it read back whole.
bool WritePictureSeed(const std::filesystem::path& folder, const char* name, SeedBytes record, const SeedBytes& module) {
  {
    CBitmapStore store;
    CMemFile file(record.data(), static_cast<unsigned>(record.size()));
    try {
      CArchive in(&file, CArchive::load);
      store.Load(in, GetSchematicVersion());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: the bitmap record does not load: %s\n", name, e.what());
      return false;
    }
    if (store.GetCount() == 0 || !store.GetImageAt(0)) {
      std::fprintf(stderr, "%s: the bitmap record has no pictures\n", name);
      return false;
    }
  }
  if (!SeedReadsBack(name, module)) return false;
  record.insert(record.end(), module.begin(), module.end());
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  return static_cast<bool>(out);
}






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
  {  // The shared tail of a plug-in file: two pictures and one without pixels, then a module.
    CSynth synth;
    AddPicture(synth, 4, 3, 0x102030);
    AddPicture(synth, 2, 5, 0x804020);
    synth.GetBitmapStore().Add(new CPXBitmap());
    CInstCustom* top = AddSeedModule(synth.GetRootModule(), "pictures");
    top->AddChild(CInstModuleGui::kFrontPanel, 2, 2);
    ok &= WritePictureSeed(folder, "pictures", PictureRecord(synth), ExportedStream(top));
  }
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
