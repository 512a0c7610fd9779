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
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFloat = 2;

void PutI32(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

Bytes Stream(CInst* module, const std::vector<int32_t>& preset = {}, const std::vector<int32_t>& delay = {}) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    module->SaveToArchive(out);
    out.Close();
  }
  Bytes bytes(file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  for (const auto* path : {&preset, &delay}) {
    PutI32(bytes, static_cast<int32_t>(path->size()));
    for (int32_t e : *path) PutI32(bytes, e);
  }
  return bytes;
}

CInstCustom* Module(CInstCustom* in, const char* label) {
  auto* m = static_cast<CInstCustom*>(in->AddChild(1, 10, 10));
  m->SetLabel(label);
  return m;
}

// The bitmap record of the engine's store (written as the exporter writes it).
Bytes PictureRecord(CSynth& engine) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    engine.GetBitmapStore().Save(out);
    out.Close();
  }
  Bytes bytes(file.GetLength());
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

// Each seed must read back in full, tail included, into a fresh engine: a seed that stops early
// reaches nothing new. A seed with pictures starts with the bitmap record, which must load its
// entries.
bool ReadsBack(const char* name, Bytes bytes, bool withPictures = false) {
  CSynth engine;
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load);
    if (withPictures) {
      engine.GetBitmapStore().Load(in, GetSchematicVersion());
      if (engine.GetBitmapStore().GetCount() == 0 || !engine.GetBitmapStore().GetImageAt(0))
        throw std::runtime_error("no pictures");
    }
    ExportedModuleTail tail;
    LoadExportedModule(engine, in, &tail);
    uint8_t rest;
    if (in.Read(&rest, 1) != 0) throw std::runtime_error("bytes left after the tail");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s does not read back: %s\n", name, e.what());
    return false;
  }
  return true;
}

bool Write(const std::filesystem::path& folder, const char* name, const Bytes& bytes, bool withPictures = false) {
  if (!ReadsBack(name, bytes, withPictures)) return false;
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    CInstCustom* top = Module(synth.GetRootModule(), "panel");
    top->AddChild(CInstModuleGui::kFrontPanel, 2, 2);
    top->AddChild(CInstModuleGui::kPropertiesPanel, 6, 2);
    CInstCustom* inner = Module(top, "old");
    inner->AddChild(400, 2, 2);
    ok &= Write(folder, "panels", Stream(top, {0}, {2}));
  }
  {  // A module whose panel and properties come from their proxies.
    CSynth synth;
    CInstCustom* top = Module(synth.GetRootModule(), "proxies");
    CInstCustom* inner = Module(top, "inner");
    inner->EnsurePanelProxy();
    inner->EnsurePropertiesProxy();
    top->EnsurePanelProxy();
    ok &= Write(folder, "proxies", Stream(top));
  }
  {  // Wireless senders (401 and the module sender 419) with their stored receiver paths.
    CSynth synth;
    CInstCustom* top = Module(synth.GetRootModule(), "wireless");
    CInstCustom* a = Module(top, "A");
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
    ok &= Write(folder, "wireless_paths", Stream(top, {0, 1}, {1, 0}));
  }
  {  // The shared tail of a plug-in file: two pictures and one without pixels, then a module.
    CSynth synth;
    AddPicture(synth, 4, 3, 0x102030);
    AddPicture(synth, 2, 5, 0x804020);
    synth.GetBitmapStore().Add(new CPXBitmap());
    CInstCustom* top = Module(synth.GetRootModule(), "pictures");
    top->AddChild(CInstModuleGui::kFrontPanel, 2, 2);
    Bytes bytes = PictureRecord(synth);
    const Bytes module = Stream(top);
    bytes.insert(bytes.end(), module.begin(), module.end());
    ok &= Write(folder, "pictures", bytes, true);
  }
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
