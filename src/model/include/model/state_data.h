#pragma once
// The base of the editor state records: a component with an editable text, path or colour answers
// GetData with a new record holding a copy and takes one back through SetData. The schematic
// editor builds its undoable changes from them.
class CStateData {
 public:
  virtual ~CStateData() = default;
  virtual CStateData* Clone() const = 0;

 protected:
  CStateData() = default;
  CStateData(const CStateData&) = default;
  CStateData& operator=(const CStateData&) = default;
};
