// Writes the built-in module that stands in for the retired front panel (type 146, resource
// 4556): a module "GUI (deprecated)" with a View input (input 0) feeding a front panel (1191)
// and an Area input (input 1) feeding nothing. The retired component's payload is read by that
// panel; after the schematic is built the module fits the panel to the area of input 1.
//
// The module is built from the real classes and saved by the module's own record writer, so the
// file holds exactly what the run time writes: uint32 byte count, uint16 schematic version, then
// the module record.
//
// Usage:
//   retiredpanel write FILE   writes the record
//   retiredpanel check FILE   the file holds the record this tool writes (exit 1 otherwise)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_settings.h"
#include "engine/registry_key.h"
#include "engine/run_state.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

constexpr char kLabel[] = "GUI (deprecated)";
constexpr int kViewInput = 60;   // module input fixed to View
constexpr int kAreaInput = 82;   // module input fixed to Area
constexpr int kPosition = 10;

std::vector<uint8_t> ModuleRecord() {
  // Default settings, whatever the user's store holds (they decide how positions are written).
  SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
  ResetAppSettingsForTests();
  InstallFrontPanelComponents();
  SetComponentCreator(&ComponentFactory::Create);

  CInstCustom module(1, nullptr, nullptr, kPosition, kPosition);
  module.SetLabel(kLabel);
  // Module connectors follow the height of their input components: View above Area.
  CInst* view = module.AddChild(kViewInput, 2, 2);
  module.AddChild(kAreaInput, 2, 6);
  CInst* panel = module.AddChild(CInstModuleGui::kFrontPanel, 12, 2);
  if (!view || !panel || !module.ConnectChildren(view, panel, 0, 0)) {
    std::fprintf(stderr, "retiredpanel: the module could not be built\n");
    return {};
  }
  module.RebuildModuleConnectors();

  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    module.SaveToArchive(ar);
    ar.Close();
  }
  const auto n = static_cast<uint32_t>(file.GetLength());
  std::vector<uint8_t> body(n);
  file.SeekToBegin();
  file.Read(body.data(), n);

  std::vector<uint8_t> out(6);
  const auto version = static_cast<uint16_t>(GetSchematicVersion());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  out[4] = static_cast<uint8_t>(version);
  out[5] = static_cast<uint8_t>(version >> 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: retiredpanel write|check FILE\n");
    return 2;
  }
  const std::vector<uint8_t> record = ModuleRecord();
  if (record.empty()) return 1;
  if (std::strcmp(argv[1], "write") == 0) {
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    if (!f) {
      std::fprintf(stderr, "retiredpanel: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::ifstream f(argv[2], std::ios::binary);
  const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (stored != record) {
    std::fprintf(stderr, "retiredpanel: %s is not the record this tool writes (%zu bytes, expected %zu)\n", argv[2],
                 stored.size(), record.size());
    return 1;
  }
  return 0;
}
