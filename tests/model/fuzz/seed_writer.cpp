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

// Each seed must read back in full, tail included, into a fresh engine: a seed that stops early
// reaches nothing new.
bool ReadsBack(const char* name, Bytes bytes) {
  CSynth engine;
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load);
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

bool Write(const std::filesystem::path& folder, const char* name, const Bytes& bytes) {
  if (!ReadsBack(name, bytes)) return false;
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
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
