// The non-template helpers of the shared element protocols, and the element components built for
// every element kind.
#include "prims/element_protocols.h"

#include "platform/crt.h"
#include "prims/element_components.h"

namespace prims {

void SendOutputs(CInst& owner, int32_t stamp, std::initializer_list<int> outputs) {
  for (int k : outputs)
    if (CConnectorOut* out =
            owner.GetOutputCount() > static_cast<size_t>(k) ? owner.Outputs()[static_cast<size_t>(k)] : nullptr)
      out->L2R_TriggerId(stamp);
}

CConnectorIn* InputOf(CInst& owner, int index) {
  if (index < 0 || static_cast<size_t>(index) >= owner.GetInputCount()) return nullptr;
  return owner.Inputs()[static_cast<size_t>(index)];
}

void ElementKind<int32_t>::AppendLine(std::string& out, int32_t v) { out += plat::Format("%d\r\n", v); }

void ElementKind<float>::AppendLine(std::string& out, float v) {
  out += plat::Format("%f\r\n", static_cast<double>(v));
}

size_t ReadElementCount(CArchive& ar) {
  int32_t count = 0;
  ar >> count;
  if (count <= 0) return 0;
  if (static_cast<size_t>(count) > kMaxArrayElements) throw CArchiveException(CArchiveException::badSchema);
  return static_cast<size_t>(count);
}

}  // namespace prims

// Every element kind's components are built here, so each form compiles before a class uses it.
template class prims::CInstElementArray<int32_t>;
template class prims::CInstElementArray<float>;
template class prims::CInstElementArray<std::string>;
template class prims::CInstElementGetAt<int32_t>;
template class prims::CInstElementGetAt<float>;
template class prims::CInstElementGetAt<std::string>;
template class prims::CInstElementQueue<int32_t>;
template class prims::CInstElementQueue<float>;
template class prims::CInstElementQueue<std::string>;
