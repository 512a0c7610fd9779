// Writes seeds of the schematic fuzz target that hold a bus group (134), a bus end (200) and a
// modulation matrix (541): the exported-module stream of a module with the three linked, and
// damaged copies of their records (member counts, widths, matrix type, counts and routing text,
// cuts) that must load into whole components or end in the archive's errors.
//   fuzz_seed_writer_route <folder>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/stream_components.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
#include "host/host_io_components.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "prims/route_components.h"
#include "schematic_seeds.h"

namespace {

constexpr int kVersion = 157;
const char kGroupLabel[] = "bus group";
const char kEndLabel[] = "bus end";
const char kMatrixLabel[] = "matrix";
const char kRouting[] = "0,0,1,0,1,1";

SeedBytes Bytes(std::initializer_list<SeedBytes> parts) {
  SeedBytes b;
  for (const SeedBytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
SeedBytes I32(int32_t v) {
  SeedBytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
SeedBytes F32(float v) {
  SeedBytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
SeedBytes Text(const std::string& s) {
  SeedBytes b{static_cast<uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The component's record read from bytes, as a load gives it its members (the matrix's routing
// text comes back from its text input, so the damaged copies put texts in).
void LoadRecord(CInst* c, const SeedBytes& bytes) {
  SeedBytes copy = bytes;
  CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
  CArchive ar(&file, CArchive::load, 4096);
  c->LoadData(ar, kVersion);
}

// Group (three members) -> end (three members) -> matrix (two sources, two outputs).
SeedBytes RouteSeed() {
  CSynth synth;
  CInstCustom* m = AddSeedModule(synth.GetRootModule(), "route");
  CInst* group = m->AddChild(134, 2, 2);
  group->SetLabel(kGroupLabel);
  LoadRecord(group, Bytes({{3}, F32(9.5f)}));
  CInst* end = m->AddChild(200, 30, 2);
  end->SetLabel(kEndLabel);
  LoadRecord(end, Bytes({{3}, F32(8.0f)}));
  CInst* matrix = m->AddChild(541, 60, 2);
  matrix->SetLabel(kMatrixLabel);
  LoadRecord(matrix, Bytes({I32(6), I32(2), I32(2), Text(kRouting)}));
  m->ConnectChildren(group, end, 0, 1);
  m->ConnectChildren(end, matrix, 0, 1);
  m->ConnectChildren(end, matrix, 1, 2);
  return ExportedStream(m);
}

bool WriteRaw(const std::filesystem::path& folder, const std::string& name, const SeedBytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Where a component's record starts: right after its label.
size_t RecordAfter(const SeedBytes& good, const std::string& label) {
  const SeedBytes key = Text(label);
  const auto it = std::search(good.begin(), good.end(), key.begin(), key.end());
  return it == good.end() ? 0 : static_cast<size_t>(it - good.begin()) + key.size();
}

bool WriteDamaged(const std::filesystem::path& folder, const SeedBytes& good) {
  const size_t group = RecordAfter(good, kGroupLabel), end = RecordAfter(good, kEndLabel),
               matrix = RecordAfter(good, kMatrixLabel);
  // The end keeps its two linked members; the matrix saves the text of its (unlinked) text input.
  if (!group || !end || !matrix || matrix + 13 > good.size() || good[group] != 3 || good[end] != 2 ||
      good[matrix + 12] != 0) {
    std::fprintf(stderr, "the bus and matrix records do not have the expected layout\n");
    return false;
  }
  const size_t text = matrix + 12;
  bool ok = true;
  int n = 0;
  auto variant = [&](auto change) {
    SeedBytes b = good;
    change(b);
    ok &= WriteRaw(folder, "route_damaged_" + std::to_string(n++), b);
  };
  auto put = [](SeedBytes& b, size_t at, const SeedBytes& v) { std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at)); };
  for (size_t bus : {group, end}) {
    for (uint8_t count : {0, 1, 200, 255}) variant([&](SeedBytes& b) { b[bus] = count; });
    for (float width : {-1.0f, 0.0f, 1e30f, __builtin_nanf(""), __builtin_inff()})
      variant([&](SeedBytes& b) { put(b, bus + 1, F32(width)); });
    for (size_t cut : {bus, bus + 1, bus + 3}) variant([&](SeedBytes& b) { b.resize(cut); });
  }
  for (int32_t type : {-1, 0, 9999, 0x7FFFFFFF}) variant([&](SeedBytes& b) { put(b, matrix, I32(type)); });
  for (int32_t count : {-5, 0, 1000, 0x7FFFFFFF}) {
    variant([&](SeedBytes& b) { put(b, matrix + 4, I32(count)); });
    variant([&](SeedBytes& b) { put(b, matrix + 8, I32(count)); });
  }
  variant([&](SeedBytes& b) { b[text] = 0xFE; });  // a text longer than the rest
  variant([&](SeedBytes& b) {                      // a 32-bit text length
    b[text] = 0xFF;
    b.insert(b.begin() + static_cast<long>(text + 1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  });
  for (const char* routing : {kRouting, "-1,0,0,-7", "99999999999,1,1", "a,b,0,x", "0,0,1", ",,,,"}) {
    variant([&](SeedBytes& b) {
      const SeedBytes t = Text(routing);
      b.erase(b.begin() + static_cast<long>(text));
      b.insert(b.begin() + static_cast<long>(text), t.begin(), t.end());
    });
  }
  for (size_t cut : {matrix + 2, matrix + 6, matrix + 11, text}) variant([&](SeedBytes& b) { b.resize(cut); });
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer_route <folder>\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  InstallFrontPanelComponents();
  ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
  InstallRoutingComponents();
  SetComponentCreator(&ComponentFactory::Create);
  bool ok = true;
  const SeedBytes route = RouteSeed();
  ok &= WriteSeed(folder, "route", route);
  ok &= WriteDamaged(folder, route);
  SetComponentCreator(nullptr);
  return ok ? 0 : 1;
}
