/*
 * Keeps one process-wide map from a key text to an owned compiled object, created on first use.
 * Lookups return raw pointers that the map keeps owning, or clones the caller owns. Compiling
 * inserts through the map's own slot, so a key is assembled at most once, failures included.
 * Nothing here is locked.
 */
#include "asm/template_cache.h"

#include <map>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "platform/runtime_info.h"

namespace {
using Cache = std::map<std::string, std::unique_ptr<CCompiledCode>>;

// Created on first use; the objects are deleted when the process ends.
Cache& TheCache() {
  static Cache cache;
  return cache;
}
}  // namespace

CCompiledCode* FindCachedCode(const std::string& key) {
  Cache& cache = TheCache();
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : it->second.get();
}

std::unique_ptr<CCompiledCode> FindCachedCodeClone(const std::string& key) {
  const CCompiledCode* code = FindCachedCode(key);
  return code ? code->Clone() : nullptr;
}

CCompiledCode* CompileAndCacheCode(const std::string& key, const std::string& text) {
  // operator[] creates an empty slot on a miss and returns an existing slot as it is, so a cached
  // object is never replaced.
  std::unique_ptr<CCompiledCode>& slot = TheCache()[key];
  if (!slot) slot = CAsmCompiler::Compile(text, plat::BuildTargetArchitecture());
  return slot.get();
}

int CopyCachedSnippetStage(const std::string& text, void* destination, int bufferIndex) {
  const CCompiledCode* code = FindCachedCode(text);
  if (!code) code = CompileAndCacheCode(text, text);
  return code->CopyStageCode(destination, bufferIndex);
}

size_t TemplateCacheSize() { return TheCache().size(); }

// Clearing deletes every object, so any pointer handed out earlier no longer points to live code.
void ResetTemplateCacheForTests() { TheCache().clear(); }
