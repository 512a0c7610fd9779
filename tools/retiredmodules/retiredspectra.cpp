// Writes the built-in modules that stand in for the retired spectral types: each a module with
// two array inputs and a trigger input feeding one spectral component, whose two outputs are the
// module's outputs. The retired component's payload is read by that inner component (the two
// result arrays); for 178 the module triggers it once the schematic is built.
//
//   4557 "FFT"       479  the transform (1195)
//   4558 "iFFT"      480  the inverse transform (1196)
//   4559 "RealImg"   504  from magnitude and phase (1198)
//   4560 "MagPhase"  503  to magnitude and phase (1197)
//   4561 "GraphFFT"  178  the transform (1195)
//
// The modules are built from the real classes and saved by the module's own record writer, so
// each file holds exactly what the run time writes: uint32 byte count, uint16 schematic version,
// then the module record.
//
// Usage:
//   retiredspectra write FOLDER   writes the five records into the module folder
//   retiredspectra check FOLDER   the folder holds the records this tool writes (exit 1 otherwise)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/factory.h"
#include "model/module.h"
#include "module_record.h"
#include "prims/array_components.h"

namespace {

struct Stand {
  const char* file;
  const char* label;
  int inner;
};
constexpr Stand kStands[] = {
    {"4557_FFT.bin", "FFT", 1195},          {"4558_iFFT.bin", "iFFT", 1196},
    {"4559_RealImg.bin", "RealImg", 1198},  {"4560_MagPhase.bin", "MagPhase", 1197},
    {"4561_GraphFFT.bin", "GraphFFT", 1195},
};
constexpr int kTemplateInput = 138, kTemplateOutput = 139, kTriggerInput = 112;
constexpr int kPosition = 10;

std::vector<uint8_t> ModuleRecord(const Stand& stand) {
  CInstCustom module(1, nullptr, nullptr, kPosition, kPosition);
  module.SetLabel(stand.label);
  // Module connectors follow the height of their components.
  CInst* a = module.AddChild(kTemplateInput, 2, 2);
  CInst* b = module.AddChild(kTemplateInput, 2, 6);
  CInst* trigger = module.AddChild(kTriggerInput, 2, 10);
  CInst* inner = module.AddChild(stand.inner, 12, 2);
  CInst* outA = module.AddChild(kTemplateOutput, 24, 2);
  CInst* outB = module.AddChild(kTemplateOutput, 24, 6);
  if (!a || !b || !trigger || !inner || !outA || !outB || !module.ConnectChildren(a, inner, 0, 0) ||
      !module.ConnectChildren(b, inner, 0, 1) || !module.ConnectChildren(trigger, inner, 0, 2) ||
      !module.ConnectChildren(inner, outA, 0, 0) || !module.ConnectChildren(inner, outB, 1, 0)) {
    std::fprintf(stderr, "retiredspectra: module %s could not be built\n", stand.label);
    return {};
  }
  module.RebuildModuleConnectors();
  return BuiltinModuleRecord(module);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: retiredspectra write|check FOLDER\n");
    return 2;
  }
  UseDefaultSettingsForRecords();
  InstallArrayComponents();
  SetComponentCreator(&ComponentFactory::Create);

  const bool write = std::strcmp(argv[1], "write") == 0;
  int status = 0;
  for (const Stand& stand : kStands) {
    const std::vector<uint8_t> record = ModuleRecord(stand);
    if (record.empty()) return 1;
    const std::string path = std::string(argv[2]) + "/" + stand.file;
    if (WriteOrCheckRecord("retiredspectra", write, path, record) != 0) {
      if (write) return 1;
      status = 1;
    }
  }
  return status;
}
