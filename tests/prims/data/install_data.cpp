// Every test of this folder runs with the generic and the data components in the factory.
#include <gtest/gtest.h>

#include "prims/data_components.h"
#include "prims/generic_components.h"

namespace {
class DataComponents : public ::testing::Environment {
 public:
  void SetUp() override {
    InstallGenericComponents();
    InstallDataComponents();
  }
};
const auto* const g_data = ::testing::AddGlobalTestEnvironment(new DataComponents);
}  // namespace
