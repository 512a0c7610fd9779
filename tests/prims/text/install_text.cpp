// Every test of this folder runs with the generic, the data and the text components in the factory.
#include <gtest/gtest.h>

#include "prims/data_components.h"
#include "prims/generic_components.h"
#include "prims/text_components.h"

namespace {
class TextComponents : public ::testing::Environment {
 public:
  void SetUp() override {
    InstallGenericComponents();
    InstallDataComponents();
    InstallTextComponents();
  }
};
const auto* const g_text = ::testing::AddGlobalTestEnvironment(new TextComponents);
}  // namespace
