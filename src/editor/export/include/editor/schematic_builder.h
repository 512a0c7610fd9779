#pragma once
// Schematics built in code, for tests and tools: components by type id through the module's
// component creator (the component factory unless a test puts another in place), links by
// connector index, and payload values that a component reads as its own saved data.
#include <functional>
#include <string>

class CArchive;
class CInst;
class CInstCustom;
class CLink;

class CSchematicBuilder {
 public:
  explicit CSchematicBuilder(CInstCustom& module) : m_module(module) {}

  CInstCustom& Module() const { return m_module; }

  // A new child of the type id at the grid position, appended to the module and labelled.
  // std::runtime_error "Schematic Build: Type (%d) not found" when no class makes the id.
  CInst& Add(int typeId, int x = 0, int y = 0, const std::string& label = {});
  // A child module (type 1) and a builder of its contents.
  CSchematicBuilder AddModule(int x = 0, int y = 0, const std::string& label = {});
  // Child n of the module (std::out_of_range outside the child list).
  CInst& Child(int index) const;
  // Links output `output` of `from` to input `input` of `to`, both children of this module.
  // std::out_of_range when either connector does not exist.
  CLink& Link(CInst& from, int output, CInst& to, int input);
  CLink& Link(int from, int output, int to, int input) { return Link(Child(from), output, Child(to), input); }

  // The component reads the bytes that `write` stores as its own data (LoadData with the current
  // schematic version). Archive exceptions of a payload too short for the component pass out.
  static void SetPayload(CInst& component, const std::function<void(CArchive&)>& write);

 private:
  CInstCustom& m_module;
};
