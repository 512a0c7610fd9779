// The array builder and the array splitter.
#include "prims/array_builder.h"

#include <algorithm>

#include "model/connector.h"
#include "model/factory.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "prims/forward_trigger.h"

namespace {

// Type codes shared by the connectors: 1, 2 and 3 are the element types, 33, 23 and 24 the
// matching array types, and 20 is the undecided type that both sides accept.
constexpr int32_t kString = 1, kFloat = 2, kInt = 3, kTemplate = 20;
constexpr int32_t kStringArray = 33, kFloatArray = 23, kIntArray = 24;

// True only for the four types a growing connector may take; the array types are refused here.
bool IsElementChoice(int32_t t) { return t == kFloat || t == kInt || t == kString || t == kTemplate; }
// True only for the three array types and 20, the types the array connector may take.
bool IsArrayChoice(int32_t t) { return t == kFloatArray || t == kIntArray || t == kStringArray || t == kTemplate; }

// A connector of the growing side at the next index: the element type, placed two grid units
// below the one before.
template <class C>
void Place(std::vector<C*>& list, C* c, int32_t type) {
  // The index is the connector's position in the list, so a reused spare takes the index of the
  // slot it fills.
  c->SetIndex(static_cast<int>(list.size()));
  c->SetType(type);
  list.push_back(c);
}

// Brings spares back only when some spare is still linked. With the lowest linked spare at stack
// position i, it pops the top until fewer than i remain, so the linked one, all above it and the
// one just below return. Example: spares [a, b, c(linked), d] give i = 2; d, c and b return, a
// stays. With i = 0 every spare returns. The list never grows past kMaxElementConnectors.
template <class C>
void ReturnLinkedSpares(std::vector<C*>& list, std::vector<C*>& spares, int32_t type) {
  const auto linked = std::find_if(spares.begin(), spares.end(), [](C* c) { return c->IsLinked(); });
  if (linked == spares.end()) return;
  const auto i = static_cast<size_t>(linked - spares.begin());
  while (!spares.empty() && spares.size() >= i && list.size() < CInstAllArrayEnds::kMaxElementConnectors) {
    Place(list, spares.back(), type);
    spares.pop_back();
  }
}

// Reuses the top spare before making a new connector; returns false, doing nothing, once the list
// holds kMaxElementConnectors.
template <class C>
bool AppendOne(CInst& owner, std::vector<C*>& list, std::vector<C*>& spares, int32_t type, int xOffset) {
  if (list.size() >= CInstAllArrayEnds::kMaxElementConnectors) return false;
  C* c;
  if (!spares.empty()) {
    c = spares.back();
    spares.pop_back();
  } else {
    const int index = static_cast<int>(list.size());
    // A new connector gets its list position as index and 2 * index + 3 as the last argument, so
    // index 0 gets 3 and index 4 gets 11.
    c = new C(&owner, index, xOffset, 2 * index + 3);
  }
  Place(list, c, type);
  return true;
}

// Unless forced, a list already ending in an unlinked connector is left as it is after the spares
// step; an empty list always gets one connector.
template <class C>
void Ensure(CInst& owner, std::vector<C*>& list, std::vector<C*>& spares, int32_t type, int xOffset, bool force) {
  ReturnLinkedSpares(list, spares, type);
  if (!force && !list.empty() && !list.back()->IsLinked()) return;
  AppendOne(owner, list, spares, type, xOffset);
}

// Leaves at most one unlinked connector at the end: [linked, free, free, free] becomes [linked,
// free], index 3 pushed before index 2, so index 2 sits on top and comes back first.
template <class C>
void Trim(std::vector<C*>& list, std::vector<C*>& spares) {
  while (list.size() >= 2 && !list.back()->IsLinked() && !list[list.size() - 2]->IsLinked()) {
    spares.push_back(list.back());
    list.pop_back();
  }
}

template <class C>
void SetTypes(std::vector<C*>& list, int32_t type) {
  for (C* c : list) c->SetType(type);
}

// The x offsets handed to new connectors: 0 for the builder's inputs, 6 for the splitter's
// outputs.
constexpr int kInputX = 0, kOutputX = 6;

}  // namespace

// ---- shared ----

int32_t CInstAllArrayEnds::ArrayTypeOf(int32_t elementType) {
  switch (elementType) {
    case kString: return kStringArray;
    case kFloat: return kFloatArray;
    case kInt: return kIntArray;
    case kTemplate: return kTemplate;
    default: return 0;
  }
}

int32_t CInstAllArrayEnds::ElementTypeOf(int32_t arrayType) {
  switch (arrayType) {
    case kStringArray: return kString;
    case kFloatArray: return kFloat;
    case kIntArray: return kInt;
    default: return kTemplate;
  }
}

CInstAllArrayEnds::CInstAllArrayEnds(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool growsInputs)
    : CInst(typeId, engine, parent, x, y), m_growsInputs(growsInputs) {}

// Only the spares are deleted here; connectors still in m_inputs and m_outputs are not.
CInstAllArrayEnds::~CInstAllArrayEnds() {
  for (CConnectorIn* c : m_spareInputs) delete c;
  for (CConnectorOut* c : m_spareOutputs) delete c;
}

size_t CInstAllArrayEnds::GetElementCount() const {
  // An empty list gives 0 instead of wrapping below zero.
  const size_t n = m_growsInputs ? m_inputs.size() : m_outputs.size();
  return n > 0 ? n - 1 : 0;
}

CRectF CInstAllArrayEnds::GetSchematicRect(float zoom) {
  // One row more than the longer side. Example: three inputs and one output give 4 rows and a
  // height of 9 units; the box starts one unit left of m_x, is 8 units wide, and all is scaled by
  // zoom.
  const size_t rows = std::max({m_inputs.size() + 1, m_outputs.size() + 1, size_t{1}});
  const float height = 2.0f * static_cast<float>(rows) + 1.0f;
  return CRectF{(static_cast<float>(m_x) - 1.0f) * zoom, static_cast<float>(m_y) * zoom, 8.0f * zoom, height * zoom};
}

void CInstAllArrayEnds::SaveData(CArchive& ar) {
  // Written in the version 148 layout that LoadData reads back in the same order.
  ar << static_cast<uint8_t>(m_fixed ? 1 : 0) << m_elementType << static_cast<int32_t>(GetElementCount());
}

// Only the growing side changes; the array connector is never added or removed here.
void CInstAllArrayEnds::EnsureFree(bool force) {
  if (m_growsInputs) {
    Ensure(*this, m_inputs, m_spareInputs, m_elementType, kInputX, force);
  } else {
    Ensure(*this, m_outputs, m_spareOutputs, m_elementType, kOutputX, force);
  }
}

void CInstAllArrayEnds::TrimFree() {
  if (m_growsInputs) {
    Trim(m_inputs, m_spareInputs);
  } else {
    Trim(m_outputs, m_spareOutputs);
  }
}

template <class C>
C* CInstAllArrayEnds::Grow(std::vector<C*>& list, std::vector<C*>& spares, int16_t index) {
  // Negative indices and 255 or more give null, since the requested connector must never be the
  // last slot, which stays free.
  if (index < 0 || static_cast<size_t>(index) + 1 >= kMaxElementConnectors) return nullptr;
  const int x = m_growsInputs ? kInputX : kOutputX;
  // Appends until a connector follows the index. Example: index 4 on a list of 3 appends until 6
  // connectors exist, index 5 being the free one.
  while (static_cast<size_t>(index) + 1 >= list.size()) {
    ReturnLinkedSpares(list, spares, m_elementType);
    // At the cap AppendOne fails and the loop stops instead of spinning.
    if (!AppendOne(*this, list, spares, m_elementType, x)) break;
  }
  return static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

void CInstAllArrayEnds::Resolve() {
  // A fixed type ignores the links entirely.
  if (m_fixed) return;
  int32_t candidate = kTemplate;
  std::vector<int32_t> linkedTypes;
  if (m_growsInputs) {
    // The candidate comes from the array connector: the builder asks the input its output 0 feeds,
    // the splitter reads the source of input 0; any type other than the three array types maps to
    // 20.
    if (!m_outputs.empty()) candidate = ElementTypeOf(m_outputs[0]->L2R_GetInputType(NewEventStamp()));
    for (CConnectorIn* in : m_inputs)
      if (in->IsLinked()) linkedTypes.push_back(in->GetSourceType());
  } else {
    if (!m_inputs.empty()) candidate = ElementTypeOf(m_inputs[0]->GetSourceType());
    for (CConnectorOut* out : m_outputs)
      if (out->IsLinked()) linkedTypes.push_back(out->L2R_GetInputType(NewEventStamp()));
  }
  for (int32_t t : linkedTypes) {
    if (t == kTemplate || !IsElementChoice(t)) continue;
    // The first decided type becomes the candidate and a different later one aborts. Example: the
    // array side gives 2 and an element link reports 3, so the loop returns and the old type
    // stays.
    if (candidate == 0 || candidate == kTemplate) {
      candidate = t;
    } else if (t != candidate) {
      return;  // conflicting types: everything stays as it was
    }
  }
  // With no decided type anywhere the candidate stays 20, releasing every connector to undecided.
  ApplyElementType(candidate);
}

void CInstAllArrayEnds::ApplyElementType(int32_t type) {
  m_elementType = type;
  if (m_growsInputs) {
    SetTypes(m_inputs, type);
    // ArrayTypeOf maps 20 to 20, so an undecided element type leaves the array connector undecided
    // too.
    if (!m_outputs.empty()) m_outputs[0]->SetType(ArrayTypeOf(type));
  } else {
    SetTypes(m_outputs, type);
    if (!m_inputs.empty()) m_inputs[0]->SetType(ArrayTypeOf(type));
  }
}

void CInstAllArrayEnds::FixElementType(int32_t index, int32_t type) {
  const size_t n = m_growsInputs ? m_inputs.size() : m_outputs.size();
  // The index may name any growing connector, the free one included; array types are ignored here.
  if (index < 0 || static_cast<size_t>(index) >= n || !IsElementChoice(type)) return;
  m_fixed = type != kTemplate;
  if (m_fixed) {
    ApplyElementType(type);
  } else {
    // Releasing re-runs the link handling, so the type falls back to whatever the links decide.
    OnGrowingLinksChanged();
  }
}

void CInstAllArrayEnds::OnGrowingLinksChanged() {
  // The free connector is made or returned first, surplus free ones trimmed next, and the type
  // resolved last so every connector, new ones included, takes it.
  EnsureFree(false);
  TrimFree();
  Resolve();
}

void CInstAllArrayEnds::ApplyLoaded(bool fixed, int32_t type, int64_t count) {
  m_fixed = fixed;
  const int32_t elementType = IsElementChoice(type) ? type : kTemplate;
  // A stored count of 300 gives 255 elements and, with the free connector, 256 connectors.
  const auto elements = static_cast<size_t>(std::clamp<int64_t>(count, 0, kMaxElementConnectors - 1));
  // Typed before appending, so the array connector and connectors already present take the type;
  // appended ones get it through AppendOne.
  ApplyElementType(elementType);
  // Only appends: a list already longer than the record asks for keeps its connectors.
  if (m_growsInputs) {
    while (m_inputs.size() < elements + 1) AppendOne(*this, m_inputs, m_spareInputs, elementType, kInputX);
  } else {
    while (m_outputs.size() < elements + 1) AppendOne(*this, m_outputs, m_spareOutputs, elementType, kOutputX);
  }
}

// ---- CInstAllArrayBuilder ----

CInstAllArrayBuilder::CInstAllArrayBuilder(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArrayEnds(ComponentBorneTypeId(typeId), engine, parent, x, y, true) {
  // Other type ids start undecided.
  switch (typeId) {
    case 1007: SetInputType(0, kString); break;
    case 1008: SetInputType(0, kInt); break;
    case 1009: SetInputType(0, kFloat); break;
    default: break;
  }
}

std::string CInstAllArrayBuilder::GetDisplayName() { return plat::LoadResourceString(20433); }
std::string CInstAllArrayBuilder::GetDescription() { return plat::LoadResourceString(20432); }

void CInstAllArrayBuilder::LoadData(CArchive& ar, int32_t version) {
  // Fixed defaults to 1 here, unlike the splitter.
  uint8_t fixed = 1;
  int32_t type = kTemplate, count = 0, ignored = 0;
  if (version >= 148) {
    ar >> fixed >> type >> count;
  } else if (version >= 128) {
    ar >> fixed >> type >> count >> ignored;
  } else {
    ar >> count >> ignored >> type;
    // The sum is taken in 64 bits, so a stored count of 2147483647 cannot overflow before
    // ApplyLoaded clamps it.
    ApplyLoaded(true, type, int64_t{count} + 1);
    return;
  }
  ApplyLoaded(fixed != 0, type, count);
}

void CInstAllArrayBuilder::OnInputLinksChanged(int32_t) { OnGrowingLinksChanged(); }

void CInstAllArrayBuilder::OnOutputLinksChanged(int32_t index) {
  // Only output 0, the array connector, can change the decided type from this side.
  if (index == 0) Resolve();
}

void CInstAllArrayBuilder::SetInputType(int32_t index, int32_t type) { FixElementType(index, type); }

void CInstAllArrayBuilder::SetOutputType(int32_t index, int32_t type) {
  // 23 fixes input 0 to 2 and 20 releases it; other types are ignored.
  if (index == 0 && IsArrayChoice(type)) SetInputType(0, ElementTypeOf(type));
}

// Asking for an index beyond the current inputs grows the list, so a link to a new index makes its
// connector.
CConnectorIn* CInstAllArrayBuilder::GetInputConnector(int16_t index) { return Grow(m_inputs, m_spareInputs, index); }

void CInstAllArrayBuilder::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t) {
  choices = {kFloat, kInt, kString, kTemplate};
}

void CInstAllArrayBuilder::GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t) {
  choices = {kFloatArray, kIntArray, kStringArray, kTemplate};
}

CIntArray* CInstAllArrayBuilder::R2L_GetIntArray(int32_t stamp, int16_t) {
  m_ints.clear();
  // Stops one short of the end to leave out the free connector; the member buffer is cleared and
  // refilled on every pull and its address returned.
  for (size_t i = 0; i + 1 < m_inputs.size(); ++i) m_ints.push_back(m_inputs[i]->R2L_GetInt(stamp));
  return &m_ints;
}

CFloatArray* CInstAllArrayBuilder::R2L_GetFloatArray(int32_t stamp, int16_t) {
  m_floats.clear();
  for (size_t i = 0; i + 1 < m_inputs.size(); ++i) m_floats.push_back(m_inputs[i]->R2L_GetFloat(stamp));
  return &m_floats;
}

CStringArray* CInstAllArrayBuilder::R2L_GetStringArray(int32_t stamp, int16_t) {
  m_strings.clear();
  for (size_t i = 0; i + 1 < m_inputs.size(); ++i) {
    std::string s;
    m_inputs[i]->R2L_GetString(s, stamp);
    m_strings.push_back(std::move(s));
  }
  return &m_strings;
}

void CInstAllArrayBuilder::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

// ---- CInstAllArraySplit ----

CInstAllArraySplit::CInstAllArraySplit(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArrayEnds(typeId, engine, parent, x, y, false) {}

std::string CInstAllArraySplit::GetDisplayName() { return plat::LoadResourceString(20084); }
std::string CInstAllArraySplit::GetDescription() { return plat::LoadResourceString(20083); }

void CInstAllArraySplit::LoadData(CArchive& ar, int32_t version) {
  // Fixed defaults to 0; records before 128 carry no flag and load unfixed.
  uint8_t fixed = 0;
  int32_t type = kTemplate, count = 0, ignored = 0;
  if (version >= 148) {
    ar >> fixed >> type >> count;
  } else if (version >= 128) {
    ar >> fixed >> ignored >> count >> type;
  } else {
    ar >> count >> type;
  }
  ApplyLoaded(fixed != 0, type, count);
}

void CInstAllArraySplit::OnInputLinksChanged(int32_t index) {
  // Only input 0, the array connector, matters on this side.
  if (index == 0) Resolve();
}

void CInstAllArraySplit::OnOutputLinksChanged(int32_t) { OnGrowingLinksChanged(); }

void CInstAllArraySplit::SetInputType(int32_t index, int32_t type) {
  // The array type on input 0 is turned into its element type and handled like a choice on the
  // element outputs.
  if (index == 0 && IsArrayChoice(type)) SetOutputType(0, ElementTypeOf(type));
}

void CInstAllArraySplit::SetOutputType(int32_t index, int32_t type) { FixElementType(index, type); }

CConnectorOut* CInstAllArraySplit::GetOutputConnector(int16_t index) { return Grow(m_outputs, m_spareOutputs, index); }

void CInstAllArraySplit::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t) {
  choices = {kFloatArray, kIntArray, kStringArray, kTemplate};
}

void CInstAllArraySplit::GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t) {
  choices = {kFloat, kInt, kString, kTemplate};
}

float CInstAllArraySplit::R2L_GetFloat(int32_t stamp, int16_t index) {
  const CFloatArray* a = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetFloatArray(stamp);
  // The array is pulled afresh for each element; a missing input, a null array or an index outside
  // it gives 0.0f.
  return a && index >= 0 && static_cast<size_t>(index) < a->size() ? (*a)[static_cast<size_t>(index)] : 0.0f;
}

int32_t CInstAllArraySplit::R2L_GetInt(int32_t stamp, int16_t index) {
  const CIntArray* a = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetIntArray(stamp);
  return a && index >= 0 && static_cast<size_t>(index) < a->size() ? (*a)[static_cast<size_t>(index)] : 0;
}

void CInstAllArraySplit::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  const CStringArray* a = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetStringArray(stamp);
  if (a && index >= 0 && static_cast<size_t>(index) < a->size()) {
    out = (*a)[static_cast<size_t>(index)];
  } else {
    out.clear();
  }
}

void CInstAllArraySplit::L2R_TriggerId(int32_t stamp, int16_t) {
  // Repeated stamps stop here; the last output, the free connector, is not triggered.
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  for (size_t k = 0; k + 1 < m_outputs.size(); ++k) m_outputs[k]->L2R_TriggerId(stamp);
}
