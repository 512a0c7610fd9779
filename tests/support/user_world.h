#pragma once
// A test world: the user's folders below a fresh temporary folder, an in-memory registry, and the
// run state, the settings object and the diagnostics sink as at process start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/registry_key.h"
#include "engine/run_state.h"
#include "platform/diagnostics.h"

class UserWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_world_XXXXXX";
    m_root = mkdtemp(pattern);
    plat::SetHomeFolderForTests(m_root);
    SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
    ResetRunStateForTests();
    ResetAppSettingsForTests();
    plat::ResetDiagnostics();
  }
  void TearDown() override {
    ResetAppSettingsForTests();
    ResetRunStateForTests();
    SetRegistryStoreForTests(nullptr);
    plat::SetHomeFolderForTests("");
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  std::string m_root;  // host path
};
