// The container directory and its schematic payloads, from untrusted bytes. DLL entries are not
// loaded: the system loader is not a target here.
#include <list>

#include "engine/container.h"
#include "fuzz_target.h"
#include "platform/file.h"

int FuzzOne(const uint8_t* data, size_t size) {
  CMemFile file;
  if (size) file.Write(data, static_cast<unsigned>(size));
  std::list<CContainerEntry> entries;
  try {
    if (!ReadAppendedContainer(file, entries)) return 0;
  } catch (const CException&) {
    return 0;
  }
  CContainerReader reader;
  for (const CContainerEntry& e : entries) {
    if (GetContainerEntryKind(e.name) == ContainerEntryKind::schematic) reader.LoadEntry(file, e);
  }
  return 0;
}
