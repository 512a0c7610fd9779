#pragma once
// The registry as it stands in here: a store of keys (a root and a backslash path, matched without
// regard to case) holding typed values. The process uses one store, a file under the user's
// configuration folder, unless tests put an in-memory store in its place.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/registry_key.h"

namespace plat {

// Result codes of registry calls, as the system's callers know them.
enum RegistryResult : int32_t {
  kRegOk = 0,
  kRegNotFound = 2,     // key or value missing
  kRegAccessDenied = 5, // the store could not be written
  kRegMoreData = 234,   // value larger than the caller's buffer
};

// A registry: keys below the predefined roots, each with named values of a type and bytes.
// Thread-safe. Key paths and value names compare without regard to ASCII case.
class RegistryStore {
 public:
  // In memory only (tests).
  RegistryStore();
  // Backed by a file: read when it changed on disk, rewritten whole after every change.
  explicit RegistryStore(std::string hostFile);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The root key itself (empty path) always exists.
  bool KeyExists(HKEY root, const std::string& path);
  // Creates the key and every missing key above it.
  bool CreateKey(HKEY root, const std::string& path);
  // kRegOk with type and data, or kRegNotFound.
  int32_t QueryValue(HKEY root, const std::string& path, const std::string& name, uint32_t* type,
                     std::vector<uint8_t>* data);
  // The key must exist (kRegNotFound otherwise).
  int32_t SetValue(HKEY root, const std::string& path, const std::string& name, uint32_t type,
                   const std::vector<uint8_t>& data);

 public:
  struct FileStamp {
    int64_t mtime = 0, size = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
  };

 private:
  struct Value {
    std::string name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
  };
  struct Key {
    std::string path;                   // as first created
    std::map<std::string, Value> values; // by lower-case name, in no particular order
  };
  static std::string KeyId(HKEY root, const std::string& path);
  void Refresh();  // caller holds m_mutex
  bool Persist();  // caller holds m_mutex
  bool CreateKeyLocked(HKEY root, const std::string& path);

  std::mutex m_mutex;
  std::string m_file;    // empty: in memory only
  FileStamp m_fileStamp; // of the file last read or written; all zero when there was none
  std::map<std::string, Key> m_keys;  // by root and lower-case path
};

// The process's registry: the file "registry" in the product's folder below the user's
// configuration folder, created on first use.
RegistryStore& GetRegistryStore();
// Tests: put a store in place of the process's one (null: back to the file store on next use).
void SetRegistryStoreForTests(std::unique_ptr<RegistryStore> store);

}  // namespace plat
