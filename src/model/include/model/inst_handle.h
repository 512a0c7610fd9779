#pragma once
// A component handle: a component pointer (possibly null) and a one-byte marker. It owns
// nothing; every operation is safe on an empty handle and answers its neutral value.
//
// Index paths name a component below an ancestor module independently of pointers: the first
// entry is the component's position in its parent, the next that parent's position in its own
// parent, and so on up to the position directly below the ancestor. Inside a module with n
// children the entries n + 2, n + 3 and n + 4 name the panel proxy's receiver, the panel proxy's
// sender and the properties proxy's sender (only while that proxy is on); n and n + 1 are kept
// for the proxies' panels, which resolve to nothing here. A path crosses into the private panel
// module of a property component without an entry of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "model/values.h"

class CInstHandle {
 public:
  CInstHandle() = default;
  explicit CInstHandle(CInst* component) : m_inst(component) {}

  CInst* Get() const { return m_inst; }
  uint8_t GetMarker() const { return m_marker; }
  bool IsEmpty() const { return m_inst == nullptr; }
  bool operator==(const CInstHandle&) const = default;

  // The path from the ancestor down to this component (empty for the ancestor itself). While
  // the ancestor's engine exports, excluded modules count as absent and a path into one fails.
  // False when the component does not lie below the ancestor.
  bool GetIndexPathFrom(const CInstHandle& ancestor, std::vector<int32_t>& path) const;
  // values[0] is the entry count k, values[1..k] the path as above, applied from the last entry.
  // On success the handle becomes the component found; otherwise it is left unchanged.
  bool ResolveIndexPath(const CInstHandle& start, const int32_t* values);
  // The same with the path as a list (innermost first).
  bool ResolveIndexPath(const CInstHandle& start, const std::vector<int32_t>& path);

  std::string GetLabel() const;
  // The containing module (marker 0); empty for a root module.
  CInstHandle GetParent() const;
  // The type id of the primitive symbol, 0 when none.
  int GetTypeId() const;

 private:
  CInst* m_inst = nullptr;
  uint8_t m_marker = 0;
};

// The component that owns the property panel whose inner module is this root module (a module
// without parent), found through the panel's first property port; the panel is marked edited.
// The front-panel code installs it; without one, a path ends at a root module.
using PropertyPanelOwner = CInst* (*)(CInstCustom* root);
void SetPropertyPanelOwner(PropertyPanelOwner lookup);
