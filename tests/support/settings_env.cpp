// The settings of these tests come from their defaults: an empty in-memory registry stands in
// for the user's store.
#include <gtest/gtest.h>

#include <memory>

#include "engine/app_settings.h"
#include "engine/registry_key.h"

namespace {

class DefaultSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
    ResetAppSettingsForTests();
  }
};

const auto* const g_defaultSettings = ::testing::AddGlobalTestEnvironment(new DefaultSettings);

}  // namespace
