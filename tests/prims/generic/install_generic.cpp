// Every test of this folder runs with the generic components in the factory.
#include <gtest/gtest.h>

#include "prims/generic_components.h"

namespace {
class GenericComponents : public ::testing::Environment {
 public:
  void SetUp() override { InstallGenericComponents(); }
};
const auto* const g_generic = ::testing::AddGlobalTestEnvironment(new GenericComponents);
}  // namespace
