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
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "module_record.h"

namespace {

constexpr char kLabel[] = "GUI (deprecated)";
constexpr int kViewInput = 60;   // module input fixed to View
constexpr int kAreaInput = 82;   // module input fixed to Area
constexpr int kPosition = 10;

std::vector<uint8_t> ModuleRecord() {
  UseDefaultSettingsForRecords();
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
  return BuiltinModuleRecord(module);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: retiredpanel write|check FILE\n");
    return 2;
  }
  const std::vector<uint8_t> record = ModuleRecord();
  if (record.empty()) return 1;
  return WriteOrCheckRecord("retiredpanel", std::strcmp(argv[1], "write") == 0, argv[2], record);
}
