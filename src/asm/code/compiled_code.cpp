/*
 * Holds compiled machine code in four stage buffers, together with the variables and address
 * relocations that refer to places in that code. The Emit methods append little-endian bytes to
 * the current buffer. Where a 4- or 8-byte placeholder goes, they first record a variable use site
 * or a relocation at the placeholder's position. BindVarOffset and PatchAddress later overwrite
 * those recorded fields through Put32. Load reads the archive in a layout that depends on the
 * version, checks that every recorded field lies inside its buffer and that the target matches,
 * then patches each waveform name with this process's table address.
 */
#include "asm/compiled_code.h"

#include <algorithm>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "asm/code_var.h"
#include "asm/system_names.h"
#include "asm/wave_tables.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "platform/runtime_info.h"

CCompiledCode::CCompiledCode() { Reset(); }
CCompiledCode::~CCompiledCode() = default;

// Each buffer is emptied but keeps room for 1024 bytes. Stage buffer 1 becomes current and the
// target architecture label returns to 1.
void CCompiledCode::Reset() {
  m_vars.clear();
  m_varIndex.clear();
  m_indexedVars = 0;
  m_inputs.clear();
  m_outputs.clear();
  m_relocations.clear();
  for (auto& b : m_buffers) {
    b.clear();
    b.reserve(1024);
  }
  m_targetArchitecture = 1;
  m_currentBuffer = 1;
  m_failed = false;
}

int CCompiledCode::SetStage(int bufferIndex) {
  // Out-of-range indexes are clamped rather than rejected: SetStage(7) selects 3 and SetStage(-2)
  // selects 0.
  m_currentBuffer = bufferIndex < 0 ? 0 : bufferIndex > 3 ? 3 : bufferIndex;
  return m_currentBuffer;
}

void CCompiledCode::EmitByte(uint8_t byte) { m_buffers[m_currentBuffer].push_back(byte); }

// Least significant byte first: 0x11223344 emits 44 33 22 11.
void CCompiledCode::EmitDword(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) EmitByte(static_cast<uint8_t>(v >> (8 * i)));
}

// Low half first, so the eight bytes read back as one little-endian 64-bit value.
void CCompiledCode::EmitQword(int32_t low, int32_t high) {
  EmitDword(low);
  EmitDword(high);
}

namespace {
// The built-in constants that code may use without declaring them; null for other names.
std::unique_ptr<CVar> MakeBuiltInConstant(const std::string& name) {
  if (name == "_PI") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::pi_v<float>));
  if (name == "_DPI") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::pi));
  if (name == "_E") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::e_v<float>));
  if (name == "_DE") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::e));
  if (name == "_SQRT2") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::sqrt2_v<float>));
  if (name == "_DSQRT2") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::sqrt2));
  return nullptr;
}
}  // namespace

// A built-in constant is created on its first lookup and appended to m_vars, so later lookups find
// it through FindVar. An unknown name returns null and adds nothing.
CVar* CCompiledCode::FindVarOrConstant(const std::string& name) {
  if (CVar* v = FindVar(name)) return v;
  std::unique_ptr<CVar> v = MakeBuiltInConstant(name);
  if (!v) return nullptr;
  m_vars.push_back(std::move(v));
  return m_vars.back().get();
}

void CCompiledCode::EmitVarRef(const std::string& name, int32_t addend) {
  // Taken before anything is emitted, so it is the position of the placeholder dword written
  // below.
  const int32_t site = GetStageSize(m_currentBuffer);
  CVar* v = FindVarOrConstant(name);
  if (!v) {
    // Names with a non-negative system offset are resolved at once and get no use site, so
    // BindVarOffset never rewrites them.
    const int32_t system = GetSystemOffset(name);
    if (system >= 0) {
      EmitDword(system);
      return;
    }
    m_vars.push_back(std::make_unique<CVarFloat>(name));  // an undeclared name: a zero float
    v = m_vars.back().get();
  }
  // The zero placeholder stays until BindVarOffset writes offset plus addend at this site.
  v->AddUseSite(site, addend, m_currentBuffer);
  EmitDword(0);
}

void CCompiledCode::EmitAddressRef(const std::string& name, int32_t addend) {
  // The record is kept even though the current address is written now, so that Load can rewrite
  // the field with the table address of a later process. For example, address 0x1000 with addend 8
  // emits 0x1008.
  m_relocations.push_back({name, false, m_currentBuffer, GetStageSize(m_currentBuffer), addend});
  const uint64_t address = CurrentWaveTableAddress(name);
  EmitDword(static_cast<int32_t>(static_cast<uint32_t>(address) + static_cast<uint32_t>(addend)));
}

void CCompiledCode::EmitAddressRef64(const std::string& name, int32_t addend) {
  m_relocations.push_back({name, true, m_currentBuffer, GetStageSize(m_currentBuffer), addend});
  // The addend is sign-extended before the 64-bit add, so a negative addend subtracts across the
  // full address.
  const uint64_t value = CurrentWaveTableAddress(name) + static_cast<uint64_t>(static_cast<int64_t>(addend));
  EmitQword(static_cast<int32_t>(static_cast<uint32_t>(value)), static_cast<int32_t>(static_cast<uint32_t>(value >> 32)));
}

void CCompiledCode::Put32(int buffer, int32_t offset, uint32_t value) {
  std::vector<uint8_t>& b = m_buffers[buffer];
  // Fields that would reach past the buffer end are skipped without notice. For example, offset 10
  // in a 12-byte buffer fails because 14 > 12.
  if (offset < 0 || static_cast<size_t>(offset) + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void CCompiledCode::BindVarOffset(const std::string& name, int32_t offset) {
  CVar* v = FindVar(name);
  if (!v) return;
  v->SetOffset(offset);
  // Every use site receives offset plus addend, wrapping modulo 2^32. For example, offset 64 with
  // addend 8 writes 72 at the site.
  for (int i = 0; i < v->UseSiteCount(); ++i) {
    const VarUseSite* s = v->GetUseSite(i);
    if (s->buffer < kStageBuffers) Put32(s->buffer, s->offset, static_cast<uint32_t>(offset) + static_cast<uint32_t>(s->addend));
  }
}

void CCompiledCode::PatchAddress(const std::string& name, uint32_t low, uint32_t high) {
  for (const AddressRelocation& r : m_relocations) {
    if (r.name != name || r.buffer < 0 || r.buffer >= kStageBuffers) continue;
    // Only 64-bit relocations use the high half; a 32-bit field gets low plus addend.
    if (!r.is64) {
      Put32(r.buffer, r.offset, low + static_cast<uint32_t>(r.addend));
    } else {
      // The addend is added to the whole 64-bit address, so a carry out of the low half reaches
      // the high half.
      uint64_t v = ((static_cast<uint64_t>(high) << 32) | low) + static_cast<uint64_t>(static_cast<int64_t>(r.addend));
      Put32(r.buffer, r.offset, static_cast<uint32_t>(v));
      Put32(r.buffer, r.offset + 4, static_cast<uint32_t>(v >> 32));
    }
  }
}

CVar* CCompiledCode::FindVar(const std::string& name) const {
  // The hash index is trusted only while it covers every entry of m_vars; otherwise a linear scan
  // runs, which also returns the first match.
  if (m_indexedVars == m_vars.size()) {
    auto it = m_varIndex.find(name);
    return it != m_varIndex.end() ? m_vars[it->second].get() : nullptr;
  }
  for (const auto& v : m_vars) {
    if (v->Name() == name) return v.get();
  }
  return nullptr;
}

CVar* CCompiledCode::FindVar(const std::string& name) {
  if (m_indexedVars > m_vars.size()) {  // the list was emptied behind the index's back
    m_varIndex.clear();
    m_indexedVars = 0;
  }
  // Only entries added since the last call are indexed. emplace keeps the earlier index for a
  // repeated name, so both lookup paths agree on the first match.
  for (; m_indexedVars < m_vars.size(); ++m_indexedVars) m_varIndex.emplace(m_vars[m_indexedVars]->Name(), m_indexedVars);
  return std::as_const(*this).FindVar(name);
}

const uint8_t* CCompiledCode::GetStageCode(int bufferIndex) const {
  if (bufferIndex < 0 || bufferIndex >= kStageBuffers) return nullptr;
  return m_buffers[bufferIndex].data();
}

uint8_t* CCompiledCode::GetStageCode(int bufferIndex) {
  if (bufferIndex < 0 || bufferIndex >= kStageBuffers) return nullptr;
  return m_buffers[bufferIndex].data();
}

int CCompiledCode::GetStageSize(int bufferIndex) const {
  if (bufferIndex < 0 || bufferIndex >= kStageBuffers) return 0;
  return static_cast<int>(m_buffers[bufferIndex].size());
}

// The destination must hold GetStageSize bytes. An out-of-range index copies nothing and returns
// 0.
int CCompiledCode::CopyStageCode(void* destination, int bufferIndex) const {
  const int n = GetStageSize(bufferIndex);
  if (n > 0) std::memcpy(destination, m_buffers[bufferIndex].data(), n);
  return n;
}

// ---------------------------------------------------------------- copy and dump

std::unique_ptr<CCompiledCode> CCompiledCode::Clone() const {
  // The clone starts from Reset, so its empty name index is rebuilt lazily by its first FindVar.
  auto c = std::make_unique<CCompiledCode>();
  for (int i = 0; i < kStageBuffers; ++i) c->m_buffers[i] = m_buffers[i];
  c->m_inputs = m_inputs;
  c->m_outputs = m_outputs;
  for (const auto& v : m_vars) c->m_vars.push_back(v->Clone());
  c->m_relocations = m_relocations;
  // A clone of 64-bit code is 64-bit code: saving it must not label it for the other target.
  c->m_targetArchitecture = m_targetArchitecture;
  return c;
}

std::string CCompiledCode::Describe() const {
  std::string t = "----- inputs -----\r\n";
  for (const CodeIoEntry& e : m_inputs) t += plat::Format("type=%d name=%s\r\n", e.connectorType, e.name.c_str());
  t += "----- outputs -----\r\n";
  for (const CodeIoEntry& e : m_outputs) t += plat::Format("type=%d name=%s\r\n", e.connectorType, e.name.c_str());
  t += "----- vars -----\r\n";
  for (const auto& v : m_vars) t += v->DeclarationText();
  // Stage n is dumped from buffer kBufferOfStage[n], so stages 1 and 2 show buffers 2 and 1. Bytes
  // follow in rows of ten, each row prefixed by its three-digit offset.
  static const int kBufferOfStage[4] = {0, 2, 1, 3};
  for (int stage = 0; stage < 4; ++stage) {
    const std::vector<uint8_t>& b = m_buffers[kBufferOfStage[stage]];
    t += plat::Format("\r\n----- stage%d -----", stage);
    t += plat::Format("\r\nsize=%d", static_cast<int>(b.size()));
    for (size_t i = 0; i < b.size(); ++i) {
      if (i % 10 == 0) t += plat::Format("\r\n%.3d--", static_cast<int>(i));
      t += plat::Format("%.2X ", b[i]);
    }
  }
  return t;
}

// ---------------------------------------------------------------- record

namespace {
// Unknown codes give an empty name.
const char* WaveTypeName(int type) {
  switch (type) {
    case 1: return "sine";
    case 2: return "sawtooth";
    case 3: return "triangle";
    default: return "";
  }
}

// Returns an unnamed variable of the recorded type for Load to fill, or null for an unknown type
// byte.
std::unique_ptr<CVar> MakeVar(int type) {
  switch (type) {
    case CVar::kFloat: return std::make_unique<CVarFloat>(std::string());
    case CVar::kFloatArray: return std::make_unique<CVarFloatArray>(std::string(), 0);
    case CVar::kInt: return std::make_unique<CVarInt>(std::string());
    case CVar::kDouble: return std::make_unique<CVarDouble>(std::string());
    case CVar::kDoubleArray: return std::make_unique<CVarDoubleArray>(std::string(), 0);
    case CVar::kIntArray: return std::make_unique<CVarIntArray>(std::string(), 0);
    case CVar::kMemRef: return std::make_unique<CVarMemRef>(std::string());
    case CVar::kMemArrayRef: return std::make_unique<CVarMemArrayRef>(std::string());
    default: return nullptr;
  }
}

void ReadIo(CArchive& ar, std::vector<CodeIoEntry>& list) {
  uint8_t count;
  ar >> count;
  for (int i = 0; i < count; ++i) {
    uint8_t type;
    CodeIoEntry e;
    ar >> type >> e.name;
    // Connector type 26 is read as 5; every other value is kept.
    e.connectorType = type == 26 ? 5 : type;
    list.push_back(std::move(e));
  }
}

void WriteIo(CArchive& ar, const std::vector<CodeIoEntry>& list) {
  // The count is a single byte, matching what ReadIo reads.
  ar << static_cast<uint8_t>(list.size());
  for (const CodeIoEntry& e : list) ar << static_cast<uint8_t>(e.connectorType) << e.name;
}

// The code bytes of one buffer, read in steps so that a damaged count meets the end of the
// data before much memory is taken.
void ReadBuffer(CArchive& ar, std::vector<uint8_t>& buffer) {
  int32_t count;
  ar >> count;
  if (count < 0) throw CArchiveException(CArchiveException::badSchema);
  constexpr int32_t kStep = 64 * 1024;
  buffer.clear();
  // For example, a count of 150000 is read as 65536, 65536 and 18928 bytes. Any short read throws
  // endOfFile.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(kStep, count - done);
    buffer.resize(static_cast<size_t>(done) + n);
    if (ar.Read(buffer.data() + done, static_cast<unsigned>(n)) != static_cast<unsigned>(n)) {
      throw CArchiveException(CArchiveException::endOfFile);
    }
    done += n;
  }
}

// The sum is taken in 64 bits so that a large offset cannot wrap. For example, in a 12-byte buffer
// a 4-byte field fits at offset 8 but not at 9.
bool FieldFits(const std::vector<uint8_t>* buffers, int buffer, int32_t offset, int width) {
  if (buffer < 0 || buffer > 3 || offset < 0) return false;
  return static_cast<int64_t>(offset) + width <= static_cast<int64_t>(buffers[buffer].size());
}
}  // namespace

// Writes the target byte, inputs, outputs, a 16-bit variable count with the variable records, then
// each buffer's size and bytes, then the relocations. Load reads this order back for version 143
// and later.
void CCompiledCode::Save(CArchive& ar) const {
  ar << static_cast<uint8_t>(m_targetArchitecture);
  WriteIo(ar, m_inputs);
  WriteIo(ar, m_outputs);
  ar << static_cast<uint16_t>(m_vars.size());
  for (const auto& v : m_vars) v->Save(ar);
  for (const auto& b : m_buffers) {
    ar << static_cast<int32_t>(b.size());
    if (!b.empty()) ar.Write(b.data(), static_cast<unsigned>(b.size()));
  }
  ar << static_cast<int32_t>(m_relocations.size());
  for (const AddressRelocation& r : m_relocations) {
    ar << r.name << static_cast<uint8_t>(r.is64 ? 1 : 0) << static_cast<uint8_t>(r.buffer) << r.offset << r.addend;
  }
}

int CCompiledCode::BuildTarget() { return plat::BuildTargetArchitecture(); }

// The version controls the layout. Versions above 153 carry the target byte; otherwise it stays 1
// from Reset. Versions 36 and below lack buffer 0. Versions below 141 use the packed legacy
// relocation tables, versions 141–142 name relocations by type byte, and versions 143 and later
// store names with a 64-bit flag.
bool CCompiledCode::Load(CArchive& ar, int version, int keepTarget) {
  Reset();
  if (version > 153) {
    uint8_t target;
    ar >> target;
    m_targetArchitecture = target;
  }
  ReadIo(ar, m_inputs);
  ReadIo(ar, m_outputs);
  int16_t varCount;
  ar >> varCount;
  for (int i = 0; i < varCount; ++i) {
    uint8_t type;
    ar >> type;
    std::unique_ptr<CVar> v = MakeVar(type);
    // Throwing here leaves the object partly filled.
    if (!v) throw std::runtime_error("Missing Loader for VarType");
    v->Load(ar, version);
    m_vars.push_back(std::move(v));
  }
  for (int i = 0; i < kStageBuffers; ++i) {
    if (i == 0 && version <= 36) continue;
    ReadBuffer(ar, m_buffers[i]);
  }
  if (version < 141) {
    uint8_t count;
    ar >> count;
    for (int i = 0; i < count; ++i) {
      uint8_t code;
      uint16_t offset;
      ar >> code >> offset;
      // A legacy code packs wave type and buffer together. For example, code 102 gives type 102 %
      // 50 = 2 (sawtooth) in buffer 102 / 50 + 1 = 3.
      m_relocations.push_back({WaveTypeName(code % 50), false, code / 50 + 1, offset, 0});
    }
    // From version 92, a second table lists relocations in buffer 0, which the packed code above
    // cannot express.
    if (version > 91) {
      ar >> count;
      for (int i = 0; i < count; ++i) {
        uint8_t type;
        uint16_t offset;
        ar >> type >> offset;
        m_relocations.push_back({WaveTypeName(type), false, 0, offset, 0});
      }
    }
  } else {
    int32_t count;
    ar >> count;
    for (int32_t i = 0; i < count; ++i) {
      AddressRelocation r;
      uint8_t buffer;
      if (version < 143) {
        uint8_t type;
        ar >> type >> buffer >> r.offset >> r.addend;
        r.name = WaveTypeName(type);
      } else {
        uint8_t is64;
        ar >> r.name >> is64 >> buffer >> r.offset >> r.addend;
        r.is64 = is64 != 0;
      }
      r.buffer = buffer;
      m_relocations.push_back(std::move(r));
    }
  }

  // Offsets and buffer indexes come from the file: every field must lie inside its buffer, or
  // patching would write outside the code. Code for the other target cannot run here.
  bool valid = m_targetArchitecture == keepTarget;
  for (const auto& v : m_vars) {
    for (const VarUseSite& s : v->UseSites()) valid = valid && FieldFits(m_buffers, s.buffer, s.offset, 4);
  }
  for (const AddressRelocation& r : m_relocations) valid = valid && FieldFits(m_buffers, r.buffer, r.offset, r.is64 ? 8 : 4);
  // On failure the object is emptied and m_failed is set, so callers get no partly checked code.
  if (!valid) {
    Reset();
    m_failed = true;
    return false;
  }

  // PatchAddress patches every relocation of the name: once per name is enough.
  std::unordered_set<std::string> patched;
  for (const AddressRelocation& r : m_relocations) {
    // Relocations whose name is not a waveform keep the bytes stored in the file.
    if (!IsWaveformName(r.name) || !patched.insert(r.name).second) continue;
    // The table address is split into 32-bit halves for PatchAddress.
    const uint64_t address = reinterpret_cast<uintptr_t>(GetWaveTableAddress(r.name));
    PatchAddress(r.name, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32));
  }
  return true;
}
