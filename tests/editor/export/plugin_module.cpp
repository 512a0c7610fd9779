// A stand-in plug-in run-time file: the start-up code in a shared object of its own, with queries
// for the export tests (the info record read at start-up and the exported stream it found).
#include <cstdint>
#include <vector>

#include "engine/startup.h"
#include "platform/file.h"

extern "C" const char* QxPluginName() { return g_pluginInfo.m_name.c_str(); }

// The bytes of the exported schematic stream (valid while the module is loaded); 0 before the
// start-up found one.
extern "C" uint64_t QxPluginStream(const uint8_t** bytes) {
  static std::vector<uint8_t> copy;
  if (!g_schematicStream) return 0;
  copy.resize(static_cast<size_t>(g_schematicStream->GetLength()));
  const uint64_t position = g_schematicStream->GetPosition();
  g_schematicStream->SeekToBegin();
  if (!copy.empty()) g_schematicStream->Read(copy.data(), static_cast<unsigned>(copy.size()));
  g_schematicStream->Seek(static_cast<int64_t>(position), CFile::begin);
  *bytes = copy.data();
  return copy.size();
}
