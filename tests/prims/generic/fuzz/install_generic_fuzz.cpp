// Puts the generic components into the factory before the schematic fuzz target runs.
#include "prims/generic_components.h"

namespace {
const bool g_installed = [] {
  InstallGenericComponents();
  return true;
}();
}  // namespace
