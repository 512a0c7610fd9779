// A zipped (or plain) schematic stream from untrusted bytes, read as far as the info record.
#include "engine/plugin_info.h"
#include "engine/schematic_zip.h"
#include "fuzz_target.h"

int FuzzOne(const uint8_t* data, size_t size) {
  CMemFile stream;
  if (size) stream.Write(data, static_cast<unsigned>(size));
  stream.SeekToBegin();
  try {
    CSchematicZipArchive zip(&stream, true);
    CPluginInfo info;
    info.Load(zip.Archive());
    uint8_t rest[4096];
    while (zip.Archive().Read(rest, sizeof rest) > 0) {
    }
  } catch (const CException&) {
  }
  return 0;
}
