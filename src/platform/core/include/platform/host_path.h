#pragma once
// The one mapping between stored paths (8-bit texts with backslashes, as schematics and settings keep
// them) and the host's file-system paths.
#include <string>

namespace plat {
// A stored path as the host's file system names it (backslashes become slashes).
std::string ToHostPath(const std::string& storedPath);
// A host path in the stored form (slashes become backslashes).
std::string FromHostPath(const std::string& hostPath);
}  // namespace plat
