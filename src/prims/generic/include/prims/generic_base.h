#pragma once
// The base of the generic-typed components: connectors declared Template by the symbol take a
// concrete type from a fixed table of allowed combinations of the class (its type table). The
// types follow the links, the connectors typed explicitly (by the user or by an older typed id)
// and the saved record; the base decides and stores them, the subclasses compute by them.
//
// Resolution runs on the thread that loads the schematic or changes its links, inside the
// model's link operations; the base takes no lock of its own.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/inst.h"

// A class's type table: rows of connector types, one entry per input in input order, then one
// per output. Built once per class (a function-local static), never changed, shared by every
// instance. The choices of each column are worked out at construction.
class CTypeTable {
 public:
  using Row = std::vector<int32_t>;
  CTypeTable(std::initializer_list<std::initializer_list<int32_t>> rows);
  explicit CTypeTable(std::vector<Row> rows);

  const std::vector<Row>& Rows() const { return m_rows; }
  // The distinct entries of a column (combined connector numbering), Template and 0 first, then
  // ascending; empty for a column no row reaches.
  const std::vector<int32_t>& Choices(size_t column) const;
  bool IsChoice(size_t column, int32_t type) const;

 private:
  std::vector<Row> m_rows;
  std::vector<std::vector<int32_t>> m_choices;
};

// An older type id of a generic class: the input types it fixes (0: none) and whether its records
// carry the type payload.
struct COlderTypedId {
  int32_t id;
  int32_t input0;
  int32_t input1;
  bool payload;
};

class CInstAllBase : public CInst {
 public:
  static constexpr int32_t kTemplate = 20;

  // Builds the connectors from the symbol of this type id (subclasses pass their generic id,
  // whatever id they were created under), then joins the engine's re-link list.
  CInstAllBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  // The class's table.
  virtual const CTypeTable& GetTypeTable() = 0;
  // Called after types changed through a link change or an explicit typing.
  virtual void OnTypesChanged(int32_t stamp);
  // Sends output 0 with the stamp (nothing without outputs).
  virtual void SendFirstOutput(int32_t stamp);

  // Records: from version 148 the type payload (counts, types, explicit indices); 128 to 147 a
  // flag byte and one type for every connector; nothing before. Then the rows are scored
  // without looking at the links.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void ReLinkStreamInputs() override {}
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  // Explicit typing (ignored for an invalid index, a connector the class does not let the user
  // type, or a type outside its choices): Template clears the mark, any other type sets it.
  void SetInputType(int32_t index, int32_t type) override;
  void SetOutputType(int32_t index, int32_t type) override;
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;

  bool IsInputTypeChoice(int32_t index, int32_t type);
  bool IsOutputTypeChoice(int32_t index, int32_t type);
  // Proposes a type per connector (explicit ones keep theirs; with fromLinks the others take
  // their link's type when it is a choice, else Template; without, their current type), then
  // scores the rows. changed: a combined connector index that weighs 50, or -1. True when any
  // type changed.
  bool ResolveTypes(bool fromLinks, int32_t changed);
  // Applies the first row of the highest score to the proposed types (combined order).
  bool ScoreTypeRows(const std::vector<int32_t>& types, int32_t changed);

  const std::vector<int32_t>& GetExplicitInputs() const { return m_explicitInputs; }
  const std::vector<int32_t>& GetExplicitOutputs() const { return m_explicitOutputs; }
  bool IsExplicitInput(int32_t index) const;
  bool IsExplicitOutput(int32_t index) const;

 protected:
  // For the constructors of older typed ids: sets the input's type and marks it explicit.
  void FixInputType(int32_t index, int32_t type);
  // Fixes the inputs of the asked id when the list names it; answers whether the id's records
  // carry the type payload (true for ids the list does not name).
  bool FixOlderIdTypes(int32_t askedId, std::initializer_list<COlderTypedId> olderIds);
  // With payload the base's record; without, nothing is read and the rows are scored from the
  // connectors' current types.
  void LoadTypes(CArchive& ar, int32_t version, bool payload);
  int32_t InputType(size_t index) const;
  int32_t OutputType(size_t index) const;
  bool IsOutput(int16_t index) const { return index >= 0 && static_cast<size_t>(index) < m_outputs.size(); }

  std::vector<int32_t> m_explicitInputs;
  std::vector<int32_t> m_explicitOutputs;

 private:
  void OnLinksChanged(bool input, int32_t index);
  CConnectorBase* Connector(size_t combined);
};
