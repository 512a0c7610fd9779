#include "asm/code_var.h"

void CVar::AddUseSite(int32_t offset, int32_t addend, int buffer) {
  m_useSites.push_back(VarUseSite{offset, static_cast<uint8_t>(buffer), addend});
}

const VarUseSite* CVar::GetUseSite(int index) const {
  if (index < 0 || index >= UseSiteCount()) return nullptr;
  return &m_useSites[index];
}

std::unique_ptr<CVar> CVar::Finish(std::unique_ptr<CVar> clone) const {
  clone->m_offset = m_offset;
  clone->m_useSites = m_useSites;
  return clone;
}

std::unique_ptr<CVar> CVarFloat::Clone() const { return Finish(std::make_unique<CVarFloat>(Name(), m_bits)); }
std::unique_ptr<CVar> CVarInt::Clone() const { return Finish(std::make_unique<CVarInt>(Name(), m_lanes)); }
std::unique_ptr<CVar> CVarDouble::Clone() const { return Finish(std::make_unique<CVarDouble>(Name(), m_bits)); }
