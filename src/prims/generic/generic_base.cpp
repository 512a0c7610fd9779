// The generic-typed component base: type tables, resolution from links, explicit typing and the
// type payload of the record.
#include "prims/generic_base.h"

#include <algorithm>

#include "engine/synth.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "symbols/connector_types.h"

namespace {

// Linear search; it backs every explicit-index check and every type-choice check below.
bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Keeps the lists free of duplicates, so marking a connector explicit twice leaves one entry and
// SaveData writes it only once.
void AddOnce(std::vector<int32_t>& list, int32_t value) {
  if (!Contains(list, value)) list.push_back(value);
}

// Drops every occurrence of the value; a value that is not in the list leaves the list unchanged.
void RemoveValue(std::vector<int32_t>& list, int32_t value) { std::erase(list, value); }

// The first version of the full type payload, and of the one-type form before it.
constexpr int32_t kPayloadVersion = 148;
// LoadData picks its branch from these: version 148 and later reads the full payload, 128 to 147
// reads one shared type, and anything older reads nothing and only resolves types.
constexpr int32_t kSingleTypeVersion = 128;

// Weights of a proposed type when the rows are scored.
constexpr int kWeightTemplate = 1;
// A changed connector outweighs any explicit one. For example, a row that matches only the changed
// connector scores 50, which beats a row that matches four explicit connectors (40). A template
// never weighs more than 1, so any concrete match wins over it.
constexpr int kWeightChanged = 50;
constexpr int kWeightExplicit = 10;
constexpr int kWeightOther = 3;

}  // namespace

// ---- CTypeTable ----

CTypeTable::CTypeTable(std::initializer_list<std::initializer_list<int32_t>> rows)
    : CTypeTable(std::vector<Row>(rows.begin(), rows.end())) {}

// The column count is the longest row's length. Each column's choices are the distinct values
// found in that column of any row, and shorter rows simply add nothing to the later columns.
CTypeTable::CTypeTable(std::vector<Row> rows) : m_rows(std::move(rows)) {
  size_t columns = 0;
  for (const Row& r : m_rows) columns = std::max(columns, r.size());
  m_choices.resize(columns);
  for (const Row& r : m_rows) {
    for (size_t c = 0; c < r.size(); ++c) AddOnce(m_choices[c], r[c]);
  }
  // A stable sort, so types that IsConnectorTypeBelow ranks as equal keep the order of their first
  // appearance in the rows.
  for (auto& c : m_choices) std::stable_sort(c.begin(), c.end(), IsConnectorTypeBelow);
}

// Columns use the combined index (inputs first, then outputs). A column past the end yields a
// static empty list, so callers can hold the reference without a bounds check.
const std::vector<int32_t>& CTypeTable::Choices(size_t column) const {
  static const std::vector<int32_t> kNone;
  return column < m_choices.size() ? m_choices[column] : kNone;
}

bool CTypeTable::IsChoice(size_t column, int32_t type) const { return Contains(Choices(column), type); }

// ---- CInstAllBase ----

CInstAllBase::CInstAllBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

// Default hook that does nothing; CInstAllChanged overrides it to refresh its stored value when
// types are resolved again.
void CInstAllBase::OnTypesChanged(int32_t) {}

// Only the first output is triggered; with no outputs nothing is sent.
void CInstAllBase::SendFirstOutput(int32_t stamp) {
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(stamp);
}

// An index past the inputs gives 0 instead of failing.
int32_t CInstAllBase::InputType(size_t index) const {
  return index < m_inputs.size() ? m_inputs[index]->GetType() : 0;
}

int32_t CInstAllBase::OutputType(size_t index) const {
  return index < m_outputs.size() ? m_outputs[index]->GetType() : 0;
}

bool CInstAllBase::IsExplicitInput(int32_t index) const { return Contains(m_explicitInputs, index); }
bool CInstAllBase::IsExplicitOutput(int32_t index) const { return Contains(m_explicitOutputs, index); }

// The bounds check runs against the real connector count, because the table may hold more columns
// than the component has inputs.
bool CInstAllBase::IsInputTypeChoice(int32_t index, int32_t type) {
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return false;
  return GetTypeTable().IsChoice(static_cast<size_t>(index), type);
}

bool CInstAllBase::IsOutputTypeChoice(int32_t index, int32_t type) {
  if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) return false;
  // Output columns follow all input columns. On the compare, with two inputs, output 0 reads
  // column 2.
  return GetTypeTable().IsChoice(m_inputs.size() + static_cast<size_t>(index), type);
}

void CInstAllBase::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices.clear();
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return;
  choices = GetTypeTable().Choices(static_cast<size_t>(index));
}

void CInstAllBase::GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices.clear();
  if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) return;
  choices = GetTypeTable().Choices(m_inputs.size() + static_cast<size_t>(index));
}

// Unlike SetInputType, this skips the CanSetInputType and choice checks, does not resolve types
// and sends no notification; it only sets the type and marks the input explicit.
void CInstAllBase::FixInputType(int32_t index, int32_t type) {
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return;
  m_inputs[static_cast<size_t>(index)]->SetType(type);
  AddOnce(m_explicitInputs, index);
}

// The first older id equal to askedId fixes input 0 and/or input 1 (a zero leaves that input
// alone) and returns that entry's payload flag. When no entry matches, the result is true.
bool CInstAllBase::FixOlderIdTypes(int32_t askedId, std::initializer_list<COlderTypedId> olderIds) {
  for (const COlderTypedId& older : olderIds) {
    if (older.id != askedId) continue;
    if (older.input0) FixInputType(0, older.input0);
    if (older.input1) FixInputType(1, older.input1);
    return older.payload;
  }
  return true;
}

// Calls the base LoadData directly, not a subclass override, and that call resolves types itself.
// Without a payload, only the existing types are snapped to a table row.
void CInstAllBase::LoadTypes(CArchive& ar, int32_t version, bool payload) {
  if (payload) {
    CInstAllBase::LoadData(ar, version);
  } else {
    ResolveTypes(false, -1);
  }
}

// Combined index: 0 to nIn-1 are inputs, the rest are outputs, and anything past the end gives
// null. ScoreTypeRows only passes k below the total count, so it never gets null.
CConnectorBase* CInstAllBase::Connector(size_t combined) {
  if (combined < m_inputs.size()) return m_inputs[combined];
  combined -= m_inputs.size();
  return combined < m_outputs.size() ? m_outputs[combined] : nullptr;
}

// Builds one proposed type per connector in combined order. With fromLinks false, every connector
// keeps its current type and only scoring can change it. With fromLinks true, each non-explicit
// input takes its source's type and each non-explicit output takes the type asked from downstream;
// a type outside its column's choices becomes kTemplate. The result is true if either pass changed
// anything.
bool CInstAllBase::ResolveTypes(bool fromLinks, int32_t changed) {
  const size_t nIn = m_inputs.size();
  std::vector<int32_t> types;
  types.reserve(nIn + m_outputs.size());
  bool any = false;
  for (size_t i = 0; i < nIn; ++i) {
    CConnectorIn* in = m_inputs[i];
    const int32_t cur = in->GetType();
    if (!fromLinks || IsExplicitInput(static_cast<int32_t>(i))) {
      types.push_back(cur);
      continue;
    }
    int32_t t = in->GetSourceType();
    if (!IsInputTypeChoice(static_cast<int32_t>(i), t)) t = kTemplate;
    if (t != cur) {
      in->SetType(t);
      any = true;
    }
    types.push_back(t);
  }
  for (size_t j = 0; j < m_outputs.size(); ++j) {
    CConnectorOut* out = m_outputs[j];
    const int32_t cur = out->GetType();
    if (!fromLinks || IsExplicitOutput(static_cast<int32_t>(j))) {
      types.push_back(cur);
      continue;
    }
    // Each output query gets a fresh event stamp of its own.
    int32_t t = out->L2R_GetInputType(NewEventStamp());
    if (!IsOutputTypeChoice(static_cast<int32_t>(j), t)) t = kTemplate;
    if (t != cur) {
      out->SetType(t);
      any = true;
    }
    types.push_back(t);
  }
  const bool scored = ScoreTypeRows(types, changed);
  return scored || any;
}

// Each row scores the sum of weights at the positions where it equals the proposed type. Example:
// on the compare with types {F,T,T} and changed=0, the weights are {50,1,1}. Row {T,T,B} scores 1
// and row {F,F,B} scores 50, so input 1 becomes F and the output becomes B. The template check
// comes first, so a changed connector set to template weighs only 1.
bool CInstAllBase::ScoreTypeRows(const std::vector<int32_t>& types, int32_t changed) {
  const size_t nIn = m_inputs.size();
  const size_t count = nIn + m_outputs.size();
  std::vector<int> weights(count, 0);
  for (size_t k = 0; k < count; ++k) {
    if (k >= types.size()) {
      weights[k] = 0;
    } else if (types[k] == kTemplate) {
      weights[k] = kWeightTemplate;
    } else if (changed >= 0 && k == static_cast<size_t>(changed)) {
      weights[k] = kWeightChanged;
    } else if (k < nIn ? IsExplicitInput(static_cast<int32_t>(k)) : IsExplicitOutput(static_cast<int32_t>(k - nIn))) {
      weights[k] = kWeightExplicit;
    } else {
      weights[k] = kWeightOther;
    }
  }
  const auto& rows = GetTypeTable().Rows();
  const CTypeTable::Row* winner = nullptr;
  int best = -1;
  for (const CTypeTable::Row& row : rows) {
    int score = 0;
    for (size_t p = 0; p < row.size() && p < count && p < types.size(); ++p) {
      if (row[p] == types[p]) score += weights[p];
    }
    // A strict greater-than, so on a tie the earlier row wins. Since best starts at -1, the first
    // row always takes the lead, and winner is null only when the table has no rows.
    if (score > best) {
      best = score;
      winner = &row;
    }
  }
  bool any = false;
  for (size_t k = 0; k < count; ++k) {
    // With no winner, or a winning row shorter than the connector count, the remaining connectors
    // fall back to kTemplate.
    const int32_t next = (winner && k < winner->size()) ? (*winner)[k] : kTemplate;
    CConnectorBase* c = Connector(k);
    // A connector that the winning row retypes loses its explicit mark, so later link changes can
    // retype it again.
    if (c->GetType() == next) continue;
    if (k < nIn) {
      RemoveValue(m_explicitInputs, static_cast<int32_t>(k));
    } else {
      RemoveValue(m_explicitOutputs, static_cast<int32_t>(k - nIn));
    }
    c->SetType(next);
    any = true;
  }
  return any;
}

// The call is dropped silently if the index is out of range, the input cannot be set, or the type
// is not one of its choices. Setting kTemplate clears the explicit mark; any other type adds it.
void CInstAllBase::SetInputType(int32_t index, int32_t type) {
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size() || !CanSetInputType(index) ||
      !IsInputTypeChoice(index, type)) {
    return;
  }
  CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
  const int32_t before = in->GetType();
  in->SetType(type);
  if (type == kTemplate) {
    RemoveValue(m_explicitInputs, index);
  } else {
    AddOnce(m_explicitInputs, index);
  }
  // The input index doubles as the combined index, giving this input the changed weight of 50 in
  // scoring.
  const bool changed = ResolveTypes(true, index);
  // The component notifies and triggers its first output only if resolving, or this call itself,
  // changed a type.
  if (changed || in->GetType() != before) {
    const int32_t stamp = NewEventStamp();
    OnTypesChanged(stamp);
    SendFirstOutput(stamp);
  }
}

void CInstAllBase::SetOutputType(int32_t index, int32_t type) {
  if (index < 0 || static_cast<size_t>(index) >= m_outputs.size() || !CanSetOutputType(index) ||
      !IsOutputTypeChoice(index, type)) {
    return;
  }
  CConnectorOut* out = m_outputs[static_cast<size_t>(index)];
  const int32_t before = out->GetType();
  out->SetType(type);
  if (type == kTemplate) {
    RemoveValue(m_explicitOutputs, index);
  } else {
    AddOnce(m_explicitOutputs, index);
  }
  // Outputs are offset by the input count to form the combined changed index.
  const bool changed = ResolveTypes(true, static_cast<int32_t>(m_inputs.size()) + index);
  if (changed || out->GetType() != before) {
    const int32_t stamp = NewEventStamp();
    OnTypesChanged(stamp);
    SendFirstOutput(stamp);
  }
}

// Connectors set explicitly ignore link changes. Others are reset to template and resolved from
// their links with no changed connector. Unlike SetInputType, this sends no output trigger, only
// the OnTypesChanged hook.
void CInstAllBase::OnLinksChanged(bool input, int32_t index) {
  const size_t count = input ? m_inputs.size() : m_outputs.size();
  if (index < 0 || static_cast<size_t>(index) >= count) return;
  if (input ? IsExplicitInput(index) : IsExplicitOutput(index)) return;
  CConnectorBase* c = input ? static_cast<CConnectorBase*>(m_inputs[static_cast<size_t>(index)])
                            : static_cast<CConnectorBase*>(m_outputs[static_cast<size_t>(index)]);
  const int32_t before = c->GetType();
  c->SetType(kTemplate);
  const bool changed = ResolveTypes(true, -1);
  if (changed || c->GetType() != before) OnTypesChanged(NewEventStamp());
}

void CInstAllBase::OnInputLinksChanged(int32_t index) { OnLinksChanged(true, index); }
void CInstAllBase::OnOutputLinksChanged(int32_t index) { OnLinksChanged(false, index); }

// Explicit marks are always rebuilt from the record, and a record older than 128 leaves none. The
// full payload reads input types, output types, explicit inputs and explicit outputs, in the order
// SaveData writes them. A type outside a connector's choices leaves that connector's current type
// unchanged.
void CInstAllBase::LoadData(CArchive& ar, int32_t version) {
  m_explicitInputs.clear();
  m_explicitOutputs.clear();
  if (version >= kPayloadVersion) {
    // Counts come from the file: entries are read one by one (a short record ends in the
    // archive's exception) and nothing is reserved from them; a negative count holds nothing.
    auto readTypes = [&](bool input) {
      int32_t count = 0;
      ar >> count;
      for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        ar >> type;
        // IsInputTypeChoice and IsOutputTypeChoice bounds-check i, so entries beyond the real
        // connector count are read and dropped.
        if (input ? IsInputTypeChoice(i, type) : IsOutputTypeChoice(i, type)) {
          (input ? static_cast<CConnectorBase*>(m_inputs[static_cast<size_t>(i)])
                 : static_cast<CConnectorBase*>(m_outputs[static_cast<size_t>(i)]))
              ->SetType(type);
        }
      }
    };
    auto readExplicit = [&](bool input) {
      int32_t count = 0;
      ar >> count;
      const size_t connectors = input ? m_inputs.size() : m_outputs.size();
      for (int32_t n = 0; n < count; ++n) {
        int32_t index = 0;
        ar >> index;
        // Out-of-range indices are still read from the archive, keeping the stream aligned, but
        // are skipped.
        if (index < 0 || static_cast<size_t>(index) >= connectors) continue;
        if (input ? CanSetInputType(index) : CanSetOutputType(index)) {
          AddOnce(input ? m_explicitInputs : m_explicitOutputs, index);
        }
      }
    };
    readTypes(true);
    readTypes(false);
    readExplicit(true);
    readExplicit(false);
  } else if (version >= kSingleTypeVersion) {
    uint8_t flag = 0;
    int32_t type = 0;
    // One flag byte, then one type that applies to every connector accepting it; only inputs can
    // be marked explicit here.
    ar >> flag >> type;
    for (size_t i = 0; i < m_inputs.size(); ++i) {
      const auto index = static_cast<int32_t>(i);
      if (!IsInputTypeChoice(index, type)) continue;
      m_inputs[i]->SetType(type);
      if (flag != 0 && CanSetInputType(index)) AddOnce(m_explicitInputs, index);
    }
    for (size_t j = 0; j < m_outputs.size(); ++j) {
      if (IsOutputTypeChoice(static_cast<int32_t>(j), type)) m_outputs[j]->SetType(type);
    }
  }
  // Runs for every version, so the loaded types always end up snapped to a table row.
  ResolveTypes(false, -1);
}

// Counts are written as int32 ahead of their entries, matching the order LoadData reads from
// kPayloadVersion on. No version number is written here.
void CInstAllBase::SaveData(CArchive& ar) {
  ar << static_cast<int32_t>(m_inputs.size());
  for (CConnectorIn* in : m_inputs) ar << static_cast<int32_t>(in->GetType());
  ar << static_cast<int32_t>(m_outputs.size());
  for (CConnectorOut* out : m_outputs) ar << static_cast<int32_t>(out->GetType());
  ar << static_cast<int32_t>(m_explicitInputs.size());
  for (int32_t i : m_explicitInputs) ar << i;
  ar << static_cast<int32_t>(m_explicitOutputs.size());
  for (int32_t j : m_explicitOutputs) ar << j;
}
