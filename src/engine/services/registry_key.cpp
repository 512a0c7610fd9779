// The engine's registry access: the process's registry store and the CRegistryKey wrapper over it.
#include "engine/registry_key.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/folders.h"
#include "engine/path_text.h"
#include "engine/run_state.h"

namespace {
// Serialises the lazy creation in GetRegistryStore and the replacement in
// SetRegistryStoreForTests.
std::mutex g_storeMutex;
std::unique_ptr<plat::RegistryStore> g_store;
}  // namespace

// Created on first use: with no user config folder, a default-constructed store is used; otherwise
// one under the host form of that folder, then the product name, then "registry".
plat::RegistryStore& GetRegistryStore() {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  if (!g_store) {
    std::string config = plat::GetUserConfigFolder();
    g_store = config.empty() ? std::make_unique<plat::RegistryStore>()
                             : std::make_unique<plat::RegistryStore>(plat::ToHostPath(config) + "/" + GetProductName() + "/registry");
  }
  return *g_store;
}

// Passing null makes the next GetRegistryStore call build the usual store again.
void SetRegistryStoreForTests(std::unique_ptr<plat::RegistryStore> store) {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  g_store = std::move(store);
}


CRegistryKey::CRegistryKey() = default;
CRegistryKey::~CRegistryKey() { Reset(); }

void CRegistryKey::Reset() {
  // With an empty sub-key, later reads and writes address the root itself.
  m_subKey.clear();
  m_root = HKEY_CURRENT_USER;
  m_lazy = true;
}

bool CRegistryKey::SetRoot(HKEY root) {
  auto v = reinterpret_cast<uintptr_t>(root);
  // Only the four handles 0x80000000 to 0x80000003 are accepted; any other value leaves the root
  // unchanged.
  if (v < 0x80000000u || v > 0x80000003u) return false;
  m_root = root;
  return true;
}

bool CRegistryKey::Open(const std::string& subKey, bool create, bool readOnly) {
  (void)readOnly;  // access rights are not modelled: every open key may be read and written
  // An empty sub-key always succeeds and points the key back at its root.
  if (subKey.empty()) {
    m_subKey.clear();
    return true;
  }
  plat::RegistryStore& store = GetRegistryStore();
  bool ok;
  if (create) {
    // The create path leaves m_lastResult as it was.
    ok = store.CreateKey(m_root, subKey);
  } else {
    ok = store.KeyExists(m_root, subKey);
    m_lastResult = ok ? plat::kRegOk : plat::kRegNotFound;
  }
  // On failure the previous sub-key stays in effect.
  if (ok) m_subKey = subKey;
  return ok;
}

namespace {
// Reads up to `capacity` bytes of a value of the key's current sub-key; kRegMoreData when larger.
int32_t QueryInto(const CRegistryKey& key, const std::string& name, size_t capacity, uint32_t* type,
                  std::vector<uint8_t>* data) {
  int32_t r = GetRegistryStore().QueryValue(key.m_root, key.m_subKey, name, type, data);
  // QueryValue returns the whole value, so a value larger than the caller's buffer is reported as
  // kRegMoreData rather than truncated.
  if (r == plat::kRegOk && data->size() > capacity) r = plat::kRegMoreData;
  return r;
}
}  // namespace

int32_t CRegistryKey::ReadInt(const std::string& name, int32_t defaultValue) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // The stored type is not checked: any value of at most 4 bytes is read, and a longer one gives
  // the default.
  if (QueryInto(*this, name, 4, &type, &data) != plat::kRegOk) return defaultValue;
  // Bytes that a shorter value does not fill are zero.
  uint8_t buf[4] = {};
  // A 2-byte value 0x34 0x12 reads as 0x1234 on a little-endian host.
  std::memcpy(buf, data.data(), data.size());
  int32_t v;
  std::memcpy(&v, buf, 4);
  return v;
}

int32_t CRegistryKey::ReadFlag(const std::string& name, int32_t defaultValue) { return ReadInt(name, defaultValue); }

double CRegistryKey::ReadDouble(const std::string& name, double defaultValue) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // The same rules as ReadInt, with 8 bytes.
  if (QueryInto(*this, name, 8, &type, &data) != plat::kRegOk) return defaultValue;
  uint8_t buf[8] = {};
  std::memcpy(buf, data.data(), data.size());
  double v;
  std::memcpy(&v, buf, 8);
  return v;
}

std::string CRegistryKey::ReadString(const std::string& name, const std::string& defaultValue) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // A missing key is told apart from a missing value only through m_lastResult.
  if (!GetRegistryStore().KeyExists(m_root, m_subKey)) {
    m_lastResult = plat::kRegNotFound;
    return defaultValue;
  }
  // 255 matches what WriteString allows: 254 characters and a terminator.
  m_lastResult = QueryInto(*this, name, 255, &type, &data);
  // A missing value then fails the type test below and gives the default.
  if (m_lastResult == plat::kRegNotFound) type = 0;
  // An expandable string is returned unexpanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return defaultValue;
  if (m_lastResult != plat::kRegOk) return defaultValue;
  size_t n = 0;
  while (n < data.size() && data[n] != 0) ++n;
  return std::string(data.begin(), data.begin() + static_cast<long>(n));
}

bool CRegistryKey::WriteInt(const std::string& name, int32_t value) {
  // Stored as REG_BINARY in host byte order; ReadInt accepts this, as it ignores the type.
  std::vector<uint8_t> data(4);
  std::memcpy(data.data(), &value, 4);
  return GetRegistryStore().SetValue(m_root, m_subKey, name, REG_BINARY, data) == plat::kRegOk;
}

bool CRegistryKey::WriteDouble(const std::string& name, double value) {
  std::vector<uint8_t> data(8);
  std::memcpy(data.data(), &value, 8);
  return GetRegistryStore().SetValue(m_root, m_subKey, name, REG_BINARY, data) == plat::kRegOk;
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& value) {
  // A longer string is refused before anything is written.
  if (value.size() > 254) return false;
  std::vector<uint8_t> data(value.begin(), value.end());
  data.push_back(0);
  return GetRegistryStore().SetValue(m_root, m_subKey, name, REG_SZ, data) == plat::kRegOk;
}

bool CRegistryKey::WriteBinary(const std::string& name, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t> data(p, p + size);
  return GetRegistryStore().SetValue(m_root, m_subKey, name, REG_BINARY, data) == plat::kRegOk;
}

bool CRegistryKey::ReadBinary(const std::string& name, void* bytes, size_t size) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // Only a value of exactly `size` bytes is copied; on failure the caller's buffer is untouched.
  if (QueryInto(*this, name, size, &type, &data) != plat::kRegOk || data.size() != size) return false;
  std::memcpy(bytes, data.data(), size);
  return true;
}
