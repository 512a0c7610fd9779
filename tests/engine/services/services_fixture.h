#pragma once
// A test world: the user's folders below a fresh temporary folder, an in-memory registry, the run
// state and the settings object as at process start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/registry_store.h"
#include "engine/run_state.h"

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_services_XXXXXX";
    m_root = mkdtemp(pattern);
    plat::SetHomeFolderForTests(m_root);
    plat::SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
    ResetRunStateForTests();
    ResetAppSettingsForTests();
  }
  void TearDown() override {
    ResetAppSettingsForTests();
    ResetRunStateForTests();
    plat::SetRegistryStoreForTests(nullptr);
    plat::SetHomeFolderForTests("");
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  // The stored (backslash) form of a path below the temporary folder.
  std::string Stored(const std::string& relative = "") const {
    return plat::FromHostPath(relative.empty() ? m_root : m_root + "/" + relative);
  }
  void WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(m_root + "/" + relative).parent_path());
    std::ofstream(m_root + "/" + relative, std::ios::binary) << content;
  }
  std::string m_root;  // host path
};
