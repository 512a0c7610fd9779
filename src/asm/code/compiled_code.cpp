#include "asm/compiled_code.h"

#include <cstring>
#include <numbers>

#include "asm/code_var.h"
#include "asm/system_names.h"

CCompiledCode::CCompiledCode() { Reset(); }
CCompiledCode::~CCompiledCode() = default;

void CCompiledCode::Reset() {
  m_vars.clear();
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
  m_currentBuffer = bufferIndex < 0 ? 0 : bufferIndex > 3 ? 3 : bufferIndex;
  return m_currentBuffer;
}

void CCompiledCode::EmitByte(uint8_t byte) { m_buffers[m_currentBuffer].push_back(byte); }

void CCompiledCode::EmitDword(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) EmitByte(static_cast<uint8_t>(v >> (8 * i)));
}

void CCompiledCode::EmitQword(int32_t low, int32_t high) {
  EmitDword(low);
  EmitDword(high);
}

namespace {
std::unique_ptr<CVar> MakeImplicitVar(const std::string& name) {
  if (name == "_PI") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::pi_v<float>));
  if (name == "_DPI") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::pi));
  if (name == "_E") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::e_v<float>));
  if (name == "_DE") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::e));
  if (name == "_SQRT2") return std::make_unique<CVarFloat>(name, CVarFloat::Splat(std::numbers::sqrt2_v<float>));
  if (name == "_DSQRT2") return std::make_unique<CVarDouble>(name, CVarDouble::Splat(std::numbers::sqrt2));
  return std::make_unique<CVarFloat>(name);
}
}  // namespace

void CCompiledCode::EmitVarRef(const std::string& name, int32_t addend) {
  const int32_t site = GetStageSize(m_currentBuffer);
  if (CVar* v = FindVar(name)) {
    v->AddUseSite(site, addend, m_currentBuffer);
    EmitDword(0);
    return;
  }
  const int32_t system = GetSystemOffset(name);
  if (system >= 0) {
    EmitDword(system);
    return;
  }
  std::unique_ptr<CVar> v = MakeImplicitVar(name);
  v->AddUseSite(site, addend, m_currentBuffer);
  m_vars.push_back(std::move(v));
  EmitDword(0);
}

void CCompiledCode::EmitAddressRef(const std::string& name, int32_t addend) {
  m_relocations.push_back({name, false, m_currentBuffer, GetStageSize(m_currentBuffer), addend});
  const uint64_t address = CurrentWaveTableAddress(name);
  EmitDword(static_cast<int32_t>(static_cast<uint32_t>(address) + static_cast<uint32_t>(addend)));
}

void CCompiledCode::EmitAddressRef64(const std::string& name, int32_t addend) {
  m_relocations.push_back({name, true, m_currentBuffer, GetStageSize(m_currentBuffer), addend});
  const uint64_t value = CurrentWaveTableAddress(name) + static_cast<uint64_t>(static_cast<int64_t>(addend));
  EmitQword(static_cast<int32_t>(static_cast<uint32_t>(value)), static_cast<int32_t>(static_cast<uint32_t>(value >> 32)));
}

void CCompiledCode::Put32(int buffer, int32_t offset, uint32_t value) {
  std::vector<uint8_t>& b = m_buffers[buffer];
  if (offset < 0 || static_cast<size_t>(offset) + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void CCompiledCode::BindVarOffset(const std::string& name, int32_t offset) {
  CVar* v = FindVar(name);
  if (!v) return;
  v->SetOffset(offset);
  for (int i = 0; i < v->UseSiteCount(); ++i) {
    const VarUseSite* s = v->GetUseSite(i);
    if (s->buffer < kStageBuffers) Put32(s->buffer, s->offset, static_cast<uint32_t>(offset) + static_cast<uint32_t>(s->addend));
  }
}

void CCompiledCode::PatchAddress(const std::string& name, uint32_t low, uint32_t high) {
  for (const AddressRelocation& r : m_relocations) {
    if (r.name != name || r.buffer < 0 || r.buffer >= kStageBuffers) continue;
    if (!r.is64) {
      Put32(r.buffer, r.offset, low + static_cast<uint32_t>(r.addend));
    } else {
      uint64_t v = ((static_cast<uint64_t>(high) << 32) | low) + static_cast<uint64_t>(static_cast<int64_t>(r.addend));
      Put32(r.buffer, r.offset, static_cast<uint32_t>(v));
      Put32(r.buffer, r.offset + 4, static_cast<uint32_t>(v >> 32));
    }
  }
}

CVar* CCompiledCode::FindVar(const std::string& name) const {
  for (const auto& v : m_vars) {
    if (v->Name() == name) return v.get();
  }
  return nullptr;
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

int CCompiledCode::CopyStageCode(void* destination, int bufferIndex) const {
  const int n = GetStageSize(bufferIndex);
  if (n > 0) std::memcpy(destination, m_buffers[bufferIndex].data(), n);
  return n;
}
