#pragma once
// Connector-type helpers shared by the components whose connector type is set by the user (the
// module port components and the wireless components): the family bit of a resolved stream
// type and the renumbering of retired type numbers in stored records.
#include <cstdint>

#include "model/module_io.h"
#include "symbols/connector_types.h"

namespace porttype {

// The flag bit a resolved type adds: its stream family (0 for a type of no stream family).
inline uint8_t FamilyBit(int type) {
  const auto t = static_cast<uint32_t>(type);
  if (IsTypeInCategory(t, ConnectorTypeCategory::FloatStream)) return kPortFloatStream;
  if (IsTypeInCategory(t, ConnectorTypeCategory::BooleanStream)) return kPortBooleanStream;
  if (IsTypeInCategory(t, ConnectorTypeCategory::DoubleStream)) return kPortDoubleStream;
  return 0;
}

// Connector type numbers no longer in use, as stored records may still carry them.
inline int RenumberStoredType(int type) {
  switch (type) {
    case 19: return 0;
    case 10: return static_cast<int>(ConnectorType::FloatArray);
    case 26: return static_cast<int>(ConnectorType::Poly);
    default: return type;
  }
}

}  // namespace porttype
