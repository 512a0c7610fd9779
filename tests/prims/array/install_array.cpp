// Every test of this folder runs with the generic, data and array components in the factory.
#include <gtest/gtest.h>

#include "prims/array_components.h"
#include "prims/data_components.h"
#include "prims/generic_components.h"

namespace {
class ArrayComponents : public ::testing::Environment {
 public:
  void SetUp() override {
    InstallGenericComponents();
    InstallDataComponents();
    InstallArrayComponents();
  }
};
const auto* const g_array = ::testing::AddGlobalTestEnvironment(new ArrayComponents);
}  // namespace
