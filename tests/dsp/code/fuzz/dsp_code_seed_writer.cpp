// Writes seeds of the schematic fuzz target that hold DSP code (154) and assembler (22)
// components: exported-module streams of a small poly section with both, its exported form
// (compiled code, no text), and damaged copies of the DSP code record (counts, the text's length,
// the line-flag count, the code count and the code record) that must end in the archive's errors.
//   fuzz_seed_writer_dsp_code <folder>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/poly_end_point.h"
#include "dsp/stream_code.h"
#include "dsp/stream_components.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
#include "host/host_io_components.h"
#include "model/factory.h"
#include "model/module.h"
#include "schematic_seeds.h"

namespace {

const char kSine[] = "polyin f; polyout y; float p; y = sin1(p); p = p + f;";
const char kMemory[] = "memin w[4]; streamin a; streamout y; y = a + w[1];";
const char kAssembler[] = "streamin a; streamout y; movaps xmm0,a; movaps y,xmm0;";

SeedBytes CodeSeed(bool exported) {
  CSynth synth;
  CInstCustom* m = AddSeedModule(synth.GetRootModule(), exported ? "exported" : "code");
  auto* sine = static_cast<CInstStreamCode*>(m->AddChild(154, 2, 2));
  sine->SetSourceText(kSine);
  auto* memory = static_cast<CInstStreamCode*>(m->AddChild(154, 30, 2));
  memory->SetSourceText(kMemory);
  auto* assembler = static_cast<CInstStreamCode*>(m->AddChild(22, 60, 2));
  assembler->SetSourceText(kAssembler);
  CInst* end = m->AddChild(1173, 90, 2);
  m->ConnectChildren(sine, end, 1, 0);
  m->ConnectChildren(assembler, memory, 1, 1);
  synth.SetCollecting(exported);
  SeedBytes bytes = ExportedStream(m);
  synth.SetCollecting(false);
  return bytes;
}

bool WriteRaw(const std::filesystem::path& folder, const std::string& name, const SeedBytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Damaged copies of the first DSP code record, found by its text: the record opens with width and
// height (float32 each), the input and output counts (a byte each) and the text (a length byte
// below 255, then the characters), followed by the line-flag count (int32), the code count (a
// byte) and the compiled object.
bool WriteDamaged(const std::filesystem::path& folder, const SeedBytes& good) {
  const std::string text = kSine;
  const auto it = std::search(good.begin(), good.end(), text.begin(), text.end());
  if (it == good.end() || it - good.begin() < 11) {
    std::fprintf(stderr, "the DSP code record is not in the seed\n");
    return false;
  }
  const size_t textAt = static_cast<size_t>(it - good.begin());
  const size_t record = textAt - 11, counts = record + 8, flags = textAt + text.size(), code = flags + 4;
  if (good[counts] != 1 || good[counts + 1] != 1 || good[textAt - 1] != text.size() || code >= good.size() ||
      good[code] != 1) {
    std::fprintf(stderr, "the DSP code record does not have the expected layout\n");
    return false;
  }
  bool ok = true;
  int n = 0;
  auto variant = [&](auto change) {
    SeedBytes b = good;
    change(b);
    ok &= WriteRaw(folder, "dsp_code_damaged_" + std::to_string(n++), b);
  };
  variant([&](SeedBytes& b) { b[counts] = 0xFF; });                // 255 inputs
  variant([&](SeedBytes& b) { b[counts + 1] = 0xFF; });            // 255 outputs
  variant([&](SeedBytes& b) { b[textAt - 1] = 0xFE; });            // a text longer than the rest
  variant([&](SeedBytes& b) {                                      // a 32-bit text length
    b[textAt - 1] = 0xFF;
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(textAt), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  });
  variant([&](SeedBytes& b) {  // 0x7FFFFFFF line flags
    std::memset(&b[flags], 0xFF, 3);
    b[flags + 3] = 0x7F;
  });
  variant([&](SeedBytes& b) { b[code] = 200; });                   // 200 compiled objects
  for (size_t at = code + 1; at < std::min(good.size(), code + 80); at += 3)
    variant([&](SeedBytes& b) { b[at] ^= 0xFF; });                 // the compiled object's fields
  for (size_t cut : {record + 4, counts + 1, textAt + 5, flags + 2, code, code + 9, code + 40})
    if (cut < good.size()) variant([&](SeedBytes& b) { b.resize(cut); });
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer_dsp_code <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  InstallFrontPanelComponents();
  ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators);
  SetComponentCreator(&ComponentFactory::Create);
  bool ok = true;
  const SeedBytes code = CodeSeed(false);
  ok &= WriteSeed(folder, "dsp_code", code);
  ok &= WriteSeed(folder, "dsp_code_exported", CodeSeed(true));
  ok &= WriteDamaged(folder, code);
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
