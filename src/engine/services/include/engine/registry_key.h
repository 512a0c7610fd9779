#pragma once
// Registry access over the process's registry store (platform/registry_store.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "platform/registry_store.h"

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
};

// The process's registry: the file "registry" in the product's folder below the user's
// configuration folder, created on first use.
plat::RegistryStore& GetRegistryStore();
// Tests: put a store in place of the process's one (null: back to the file store on next use).
void SetRegistryStoreForTests(std::unique_ptr<plat::RegistryStore> store);
