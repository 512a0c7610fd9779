// Puts the generic and the data components into the factory before the schematic fuzz target runs.
#include "prims/data_components.h"
#include "prims/generic_components.h"

namespace {
const bool g_installed = [] {
  InstallGenericComponents();
  InstallDataComponents();
  return true;
}();
}  // namespace
