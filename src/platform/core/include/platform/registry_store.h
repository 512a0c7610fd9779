#pragma once
// The registry as it stands in here: a store of keys (a root and a backslash path, matched without
// regard to case) holding typed values, in memory or backed by a file. The engine's settings keep one
// store per process (engine/registry_key.h).
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <cstdint>
#include <string>

using HKEY = struct HKEY__*;
#ifndef HKEY_CLASSES_ROOT
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(uintptr_t)0x80000005u)
#endif
#ifndef REG_SZ
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#endif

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

}  // namespace plat
