/*
 * Turns a component type id into a new component through a process-wide table of atomic creator
 * slots. Instance builds the table once, under the build mutex, with a double check of g_built.
 * BuildLocked clears every slot, runs the model's own registration, then each added registrar.
 * Each Register call fans one class name out to every id the table gives that class. After the
 * build, Create and GetCreator read slots with acquire loads and no lock, while AddRegistrar and
 * ResetForTests take the same mutex as the build.
 */
#include "model/factory.h"

#include <algorithm>
#include <mutex>

namespace {

ComponentFactory g_factory;
std::atomic<bool> g_built{false};

// Guards the build, the registrar list and every store into the slots.
std::mutex& BuildMutex() {
  static std::mutex m;
  return m;
}

std::vector<ComponentFactory::Registrar>& Registrars() {
  static std::vector<ComponentFactory::Registrar> list;
  return list;
}

}  // namespace

const ComponentIdRow* FindComponentIdRow(int typeId) {
  const auto rows = ComponentIdRows();
  // lower_bound relies on ComponentIdRows being ascending by id. For ids 3, 7, 9, asking for 7
  // lands on 7, but asking for 8 lands on 9, fails the equality check and gives null.
  auto it = std::lower_bound(rows.begin(), rows.end(), typeId,
                             [](const ComponentIdRow& r, int id) { return r.id < id; });
  return it != rows.end() && it->id == typeId ? &*it : nullptr;
}

int ComponentBorneTypeId(int typeId) {
  const ComponentIdRow* row = FindComponentIdRow(typeId);
  return row ? row->borneId : typeId;
}

CInst* ComponentFactory::Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  // The cast to unsigned makes a negative id huge, so one comparison rejects both -1 and 1200.
  const auto id = static_cast<unsigned>(typeId);
  if (id >= static_cast<unsigned>(kSlotCount)) return nullptr;
  ComponentCreator creator = Instance().m_slots[id].load(std::memory_order_acquire);
  return creator ? creator(typeId, engine, parent, x, y) : nullptr;
}

ComponentFactory& ComponentFactory::Instance() {
  if (!g_built.load(std::memory_order_acquire)) {
    std::lock_guard lock(BuildMutex());
    // Checked again under the lock, because another thread may have finished the build between the
    // first load and taking the mutex.
    if (!g_built.load(std::memory_order_relaxed)) {
      g_factory.BuildLocked();
      g_built.store(true, std::memory_order_release);
    }
  }
  return g_factory;
}

void ComponentFactory::AddRegistrar(Registrar registrar) {
  if (!registrar) return;
  std::lock_guard lock(BuildMutex());
  auto& list = Registrars();
  if (std::find(list.begin(), list.end(), registrar) != list.end()) return;
  list.push_back(registrar);
  // A registrar added after the build runs at once, so its creators appear without a rebuild. One
  // added before the build runs later, inside BuildLocked.
  if (g_built.load(std::memory_order_relaxed)) registrar(g_factory);
}

void ComponentFactory::ResetForTests() {
  std::lock_guard lock(BuildMutex());
  for (auto& slot : g_factory.m_slots) slot.store(nullptr, std::memory_order_relaxed);
  Registrars().clear();
  g_built.store(false, std::memory_order_release);
}

void ComponentFactory::Build() {
  std::lock_guard lock(BuildMutex());
  BuildLocked();
}

void ComponentFactory::BuildLocked() {
  for (auto& slot : m_slots) slot.store(nullptr, std::memory_order_relaxed);
  RegisterModelComponentCreators(*this);
  for (Registrar r : Registrars()) r(*this);
}

bool ComponentFactory::Register(std::string_view className, ComponentCreator creator) {
  if (!creator) return false;
  const auto classes = ComponentClassRows();
  auto it = std::find_if(classes.begin(), classes.end(),
                         [&](const ComponentClassRow& c) { return className == c.name; });
  if (it == classes.end()) return false;
  // The class's position in ComponentClassRows is the classIndex that the id rows store.
  const auto index = static_cast<uint16_t>(it - classes.begin());
  for (const ComponentIdRow& row : ComponentIdRows()) {
    if (row.classIndex == index) m_slots[row.id].store(creator, std::memory_order_release);
  }
  return true;
}

ComponentCreator ComponentFactory::GetCreator(int typeId) const {
  const auto id = static_cast<unsigned>(typeId);
  if (id >= static_cast<unsigned>(kSlotCount)) return nullptr;
  return m_slots[id].load(std::memory_order_acquire);
}

std::vector<int> ComponentFactory::GetIdsWithoutCreator() const {
  std::vector<int> ids;
  for (const ComponentIdRow& row : ComponentIdRows()) {
    if (!GetCreator(row.id)) ids.push_back(row.id);
  }
  return ids;
}
