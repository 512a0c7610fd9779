// The mapping between stored paths and host paths.
#include "platform/host_path.h"

#include <algorithm>

namespace plat {
std::string ToHostPath(const std::string& storedPath) {
  std::string host = storedPath;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

std::string FromHostPath(const std::string& hostPath) {
  std::string stored = hostPath;
  std::replace(stored.begin(), stored.end(), '/', '\\');
  return stored;
}
}  // namespace plat
