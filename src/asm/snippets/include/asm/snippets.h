#pragma once
// The built-in snippets, by number: 0 prologue, 1 epilogue, 2 signal-analyser step, 10 to 18 read
// a stream link (10 + 3 x source kind + destination kind), 20 to 28 add a link (20 + ...),
// 30 to 32 store (30 + kind). Each is cached under its own text (template_cache.h).
// The block and initialisation functions take the sample index in rcx and the data memory in
// rdx; the prologue saves rbp and copies rdx into it, the epilogue restores rbp and returns.
#include <cstdint>
#include <memory>
#include <string>

class CCompiledCode;

// Stream value kinds: 0 float (four float32 lanes in xmm0), 1 double (lanes 0 and 1 in xmm0,
// 2 and 3 in xmm1), 2 boolean (four int32 masks in xmm0).
enum : int { kStreamFloat = 0, kStreamDouble = 1, kStreamBool = 2 };

// The kind of a connector type: 1 for the double stream types, 2 for the boolean ones, else 0.
int StreamValueKind(int32_t connectorType);

// The text of a snippet number; empty for a number without a snippet.
std::string BuiltinSnippetText(int number);
// The cached snippet (stays the cache's), or none for a number without a snippet.
CCompiledCode* GetBuiltinSnippet(int number);
// A clone the caller owns, or none.
std::unique_ptr<CCompiledCode> GetBuiltinSnippetClone(int number);
// Copies one buffer of the cached snippet; 0 when the number has none.
int CopyBuiltinSnippetStage(int number, void* destination, int bufferIndex);

// Link code for the connector code pass, as clones the caller owns, with "io" bound to ioOffset
// and, when the two kinds differ, "tmp" to tmpOffset. A kind change with a negative tmpOffset
// throws the text "Unexpected stream type difference" (a const char*).
std::unique_ptr<CCompiledCode> GetLinkReadSnippet(int32_t sourceType, int32_t destinationType, int32_t ioOffset,
                                                  int32_t tmpOffset);
std::unique_ptr<CCompiledCode> GetLinkAddSnippet(int32_t sourceType, int32_t destinationType, int32_t ioOffset,
                                                 int32_t tmpOffset);
std::unique_ptr<CCompiledCode> GetLinkStoreSnippet(int32_t connectorType, int32_t ioOffset);
