#pragma once
// The published layout of VST 2 program files (".fxp") and bank files (".fxb"): a header of
// big-endian 32-bit fields in front of the parameter values or of an opaque chunk. The preset file
// components write and read the chunk forms; the command-line host (tools/host) reads and writes
// all four with the same constants. Header only: it needs nothing but the VST 2 definitions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"  // cMagic, fMagic, bankMagic, chunkPresetMagic, chunkBankMagic

namespace preset_file {

// Both headers.
constexpr size_t kMagicOffset = 0;          // cMagic
constexpr size_t kByteCountOffset = 4;      // the bytes after this field
constexpr size_t kKindOffset = 8;           // fMagic, bankMagic, chunkPresetMagic or chunkBankMagic
constexpr size_t kFormatVersionOffset = 12;
constexpr size_t kPluginIdOffset = 16;
constexpr size_t kPluginVersionOffset = 20;
constexpr size_t kCountOffset = 24;         // program: parameter count; bank: program count
constexpr size_t kCommonHeaderSize = 28;

// Program header: the name, then parameter values (fMagic) or the chunk size and the chunk
// (chunkPresetMagic).
constexpr size_t kProgramNameOffset = 28;
constexpr size_t kProgramNameSize = 28;     // zero-terminated, at most 27 characters, zero-filled
constexpr size_t kProgramValuesOffset = 56;
constexpr size_t kProgramChunkSizeOffset = 56;
constexpr size_t kProgramChunkOffset = 60;

// Bank header: reserved bytes (format version 2 keeps the current program in the first four),
// then the programs (bankMagic) or the chunk size and the chunk (chunkBankMagic).
constexpr size_t kBankCurrentProgramOffset = 28;
constexpr size_t kBankReservedOffset = 28;
constexpr size_t kBankReservedSize = 128;
constexpr size_t kBankProgramsOffset = 156;
constexpr size_t kBankChunkSizeOffset = 156;
constexpr size_t kBankChunkOffset = 160;

inline uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void WriteBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void AppendBe32(std::vector<uint8_t>& bytes, uint32_t v) {
  bytes.resize(bytes.size() + 4);
  WriteBe32(bytes.data() + bytes.size() - 4, v);
}

}  // namespace preset_file
