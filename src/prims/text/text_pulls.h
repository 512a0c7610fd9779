#pragma once
// Pulls of one input of a text component by index, with the neutral value when the component
// lacks the input.
#include <cstdint>
#include <string>

#include "model/connector.h"
#include "prims/element_protocols.h"

namespace prims {

inline std::string PullString(CInst& owner, int input, int32_t stamp) {
  std::string s;
  if (CConnectorIn* in = InputOf(owner, input)) in->R2L_GetString(s, stamp);
  return s;
}
inline int32_t PullInt(CInst& owner, int input, int32_t stamp) {
  CConnectorIn* in = InputOf(owner, input);
  return in ? in->R2L_GetInt(stamp) : 0;
}
inline bool PullBool(CInst& owner, int input, int32_t stamp) {
  CConnectorIn* in = InputOf(owner, input);
  return in && in->R2L_GetBoolean(stamp);
}
inline const CStringArray* PullStringArray(CInst& owner, int input, int32_t stamp) {
  CConnectorIn* in = InputOf(owner, input);
  return in ? in->R2L_GetStringArray(stamp) : nullptr;
}

}  // namespace prims
