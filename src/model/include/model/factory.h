#pragma once
// The component factory: the one place where a component type id becomes a new component of the
// class that implements the type. A process-wide table of 1200 creator slots, indexed by type id,
// built once on first use and read without a lock afterwards.
//
// Which class makes which id, and which id the component then bears, is data
// (data/model/component_creators.txt, compiled into ComponentIdRows). A subsystem registers the
// creator of each class it has built; the ids of classes not built yet keep an empty slot, and
// Create answers nothing for them.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CInst;
class CInstCustom;
class CSynth;

// A creator: (type id asked for, engine, parent module, x, y) -> a new component owned by the
// caller. The same alias as the module's child-creation hook.
using ComponentCreator = CInst* (*)(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

// One class of the creator table: its name, the subsystem that owns it, and whether its
// constructor reads the id asked for to choose a variant.
struct ComponentClassRow {
  const char* name;
  int subsystem;
  bool variant;
};

// One id of the creator table: the id asked for, the id its component bears and its class (an
// index into ComponentClassRows).
struct ComponentIdRow {
  uint16_t id;
  uint16_t borneId;
  uint16_t classIndex;
};

// The creator table, classes in table order and ids in ascending order.
std::span<const ComponentClassRow> ComponentClassRows();
std::span<const ComponentIdRow> ComponentIdRows();
// The row of an id, or null when no class makes it.
const ComponentIdRow* FindComponentIdRow(int typeId);
// The id that a component made for this type id bears (for the class to hand to the component
// base); the id itself when no class makes it.
int ComponentBorneTypeId(int typeId);

// The creator of most classes: allocates and constructs with the five arguments. When the
// constructor throws, the new-expression releases the allocation and the exception passes on.
// A class whose creator does more (adds module connectors, passes a further argument) registers
// a function of its own.
template <class T>
CInst* CreateComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  return new T(typeId, engine, parent, x, y);
}

class ComponentFactory {
 public:
  static constexpr int kSlotCount = 1200;
  // Registers the creators of one subsystem's classes.
  using Registrar = void (*)(ComponentFactory&);

  // A new component owned by the caller, or null when the id is outside 0 to 1199 or has no
  // creator. The arguments reach the creator unchanged; its exceptions pass out unchanged.
  static CInst* Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // The process-wide table, built on the first call (concurrent first calls build it once).
  static ComponentFactory& Instance();
  // Adds a subsystem's registrar to every build of the table; when the table is built already,
  // the registrar runs on it at once. The schematic model's own classes need none.
  static void AddRegistrar(Registrar registrar);
  // Tests only: empties the table and forgets the added registrars; the next use builds it again.
  static void ResetForTests();

  // Empties every slot, then lets the model and every added registrar store their creators.
  void Build();
  // Stores the creator in the slot of every id that the table gives the class. False (and
  // nothing stored) for a class that the table does not name or a null creator.
  bool Register(std::string_view className, ComponentCreator creator);
  // The slot of an id (null when empty or out of range).
  ComponentCreator GetCreator(int typeId) const;
  // The ids of the table whose class has registered no creator yet, ascending.
  std::vector<int> GetIdsWithoutCreator() const;

 private:
  void BuildLocked();

  std::array<std::atomic<ComponentCreator>, kSlotCount> m_slots{};
};

// The creators of the schematic model's own classes; part of every build.
void RegisterModelComponentCreators(ComponentFactory& factory);
