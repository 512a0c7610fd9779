// In the assembler tests every wave-table name assembles to address 0, so that expected bytes do
// not depend on where the process's tables happen to lie (and no table is built).
#include <gtest/gtest.h>

#include "asm/system_names.h"

namespace {

class FixedWaveAddresses : public ::testing::Environment {
 public:
  void SetUp() override {
    SetWaveTableAddressLookup([](std::string_view) -> uint64_t { return 0; });
  }
  void TearDown() override { SetWaveTableAddressLookup(nullptr); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FixedWaveAddresses);

}  // namespace
