#pragma once
// A test world for the compiled-code tests: the user's folders below a fresh temporary folder,
// an in-memory registry, the run state and the settings object as at process start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/registry_store.h"
#include "engine/run_state.h"
#include "platform/diagnostics.h"

class AsmWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_asm_world_XXXXXX";
    m_root = mkdtemp(pattern);
    plat::SetHomeFolderForTests(m_root);
    plat::SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
    ResetRunStateForTests();
    ResetAppSettingsForTests();
    plat::ResetDiagnostics();
  }
  void TearDown() override {
    ResetAppSettingsForTests();
    ResetRunStateForTests();
    plat::SetRegistryStoreForTests(nullptr);
    plat::SetHomeFolderForTests("");
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  std::string m_root;  // host path
};

// A record written field by field, as older versions stored it.
struct RecordBytes {
  std::vector<uint8_t> b;
  template <class T>
  RecordBytes& operator<<(T v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  RecordBytes& Str(const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  RecordBytes& Raw(size_t n, uint8_t value) {
    b.insert(b.end(), n, value);
    return *this;
  }
};
