#pragma once
// The template cache: one process-wide map from a key text to a compiled object, filled on
// first demand and kept until the process ends. Every object is assembled for the build's own
// target. Not locked by itself: callers hold g_engineMutex, which also serialises the assembler.
#include <memory>
#include <string>

class CCompiledCode;

// The cached object itself (it stays the cache's), or none when the key is absent.
CCompiledCode* FindCachedCode(const std::string& key);
// A clone of the cached object that the caller owns, or none when the key is absent.
std::unique_ptr<CCompiledCode> FindCachedCodeClone(const std::string& key);
// Assembles the text and stores the result under the key, also a failed one (empty code, failed
// flag set), so a text is assembled once per process. Returns the cached object. An object
// already cached under the key is kept and returned.
CCompiledCode* CompileAndCacheCode(const std::string& key, const std::string& text);
// The object cached under the text itself (assembled from it on first use): copies one buffer
// to the destination and returns the byte count.
int CopyCachedSnippetStage(const std::string& text, void* destination, int bufferIndex);

// Number of cached objects.
size_t TemplateCacheSize();
// Tests: deletes every cached object.
void ResetTemplateCacheForTests();
