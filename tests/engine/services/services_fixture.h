#pragma once
// The services tests run in the shared user world, with helpers for paths below its folder.
#include <filesystem>
#include <fstream>
#include <string>

#include "user_world.h"

class ServicesTest : public UserWorldTest {
 protected:
  // The stored (backslash) form of a path below the temporary folder.
  std::string Stored(const std::string& relative = "") const {
    return plat::FromHostPath(relative.empty() ? m_root : m_root + "/" + relative);
  }
  void WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(m_root + "/" + relative).parent_path());
    std::ofstream(m_root + "/" + relative, std::ios::binary) << content;
  }
};
