#pragma once
// The exported module both plug-in faces' tests use: Mono inputs named A, B, C…, a MIDI input
// "Notes" passed through to a MIDI output "Echo", a Mono output "Out" carrying input A times the
// preset value "Gain", a preset manager whose program count comes from the time signature's
// numerator (four programs at the default 4/4) and a delay-compensation component; and the bytes
// a stream writer stores.
#include <cfloat>
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/schematic_builder.h"
#include "model/connector.h"
#include "model/inst.h"
#include "platform/archive.h"
#include "platform/file.h"

inline void BuildPluginFixture(CSchematicBuilder& m, int monoInputs) {
  static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  CInst* first = nullptr;
  for (int i = 0; i < monoInputs && i < 8; ++i) {
    CInst& in = m.Add(75, 2, 2 + 4 * i, kNames[i]);  // Mono in
    if (!first) first = &in;
  }
  CInst& midiIn = m.Add(73, 2, 30, "Notes");
  CInst& out = m.Add(9, 40, 2, "Out");  // Mono out
  CInst& midiOut = m.Add(74, 40, 30, "Echo");
  CInst& times = m.Add(20, 20, 2);  // stream multiply
  m.Link(midiIn, 0, midiOut, 0);
  CInst& signature = m.Add(495, 2, 40);  // its numerator (4 at 4/4) is the program count
  CInst& manager = m.Add(190, 20, 40);
  CInst& gain = m.Add(189, 30, 40, "Gain");
  if (first) m.Link(*first, 0, times, 0);
  m.Link(gain, 0, times, 1);
  m.Link(times, 0, out, 0);
  m.Link(signature, 0, manager, 0);
  m.Link(manager, 0, gain, 0);
  CSchematicBuilder::SetPayload(manager, [](CArchive& ar) { ar << int32_t{0} << uint8_t{0} << int32_t{4}; });
  CSchematicBuilder::SetPayload(gain, [](CArchive& ar) {
    ar << int32_t{4} << 0.5f << 0.25f << 1.0f << 0.75f << uint8_t{0} << 0.5f << FLT_MAX << uint8_t{0};
  });
  manager.GetOutputConnector(0)->L2R_SetNProgs(4, false);
  m.Add(453, 20, 50);  // delay compensation
}

// What `write` stores through a 4096-byte archive, as bytes.
inline std::vector<uint8_t> StoredBytes(const std::function<void(CArchive&)>& write) {
  CMemFile memory;
  {
    CArchive ar(&memory, CArchive::store, 4096);
    write(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(memory.GetLength()));
  memory.SeekToBegin();
  if (!bytes.empty()) memory.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}
