#pragma once
// Registry access. The registry stands in as a store of keys (a root and a backslash path, matched
// without regard to case) holding typed values; the process uses one store, a file under the
// user's configuration folder unless tests put an in-memory store in its place.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The process's registry: the file "registry" in the product's folder below the user's
// configuration folder, created on first use.
RegistryStore& GetRegistryStore();
// Tests: put a store in place of the process's one (null: back to the file store on next use).
void SetRegistryStoreForTests(std::unique_ptr<RegistryStore> store);

}  // namespace plat

// The system's wrapper over the registry: a root, a current sub-key, typed reads with defaults and
// typed writes. Every read or write opens the key anew; nothing stays open between calls.
class CRegistryKey {
 public:
  CRegistryKey();
  ~CRegistryKey();

  // Back to the state after construction.
  void Reset();
  // Accepts the four predefined roots HKEY_CLASSES_ROOT to HKEY_USERS; false for any other.
  bool SetRoot(HKEY root);
  // An empty sub-key clears the current one. With create the key is created when missing; without,
  // it must exist. On success it becomes the current sub-key; on failure the current one stays.
  bool Open(const std::string& subKey, bool create, bool readOnly);

  int32_t ReadInt(const std::string& name, int32_t defaultValue);
  int32_t ReadFlag(const std::string& name, int32_t defaultValue);
  double ReadDouble(const std::string& name, double defaultValue);
  // Text values (REG_SZ, REG_EXPAND_SZ unexpanded) of at most 254 characters.
  std::string ReadString(const std::string& name, const std::string& defaultValue);

  // 4-byte REG_BINARY.
  bool WriteInt(const std::string& name, int32_t value);
  // 8-byte REG_BINARY.
  bool WriteDouble(const std::string& name, double value);
  // REG_SZ with its NUL; refuses texts of more than 254 characters.
  bool WriteString(const std::string& name, const std::string& value);
  // Raw REG_BINARY value (window placement).
  bool WriteBinary(const std::string& name, const void* data, size_t size);
  // Reads exactly `size` bytes of a value; false when missing or of another size.
  bool ReadBinary(const std::string& name, void* data, size_t size);

  int32_t m_lastResult = 0;
  HKEY m_root = HKEY_CURRENT_USER;
  bool m_lazy = true;
  std::string m_subKey;

 private:
  // Reads up to `capacity` bytes of a value; kRegMoreData when larger.
  int32_t QueryInto(const std::string& name, size_t capacity, uint32_t* type, std::vector<uint8_t>* data);
};
