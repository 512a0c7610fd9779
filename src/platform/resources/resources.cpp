#include "platform/resources.h"

#include <cstdint>

namespace {

// One entry per embedded file, placed by the generated assembly into the section qx_embedded;
// the linker brackets the section with __start_/__stop_ symbols. Keep in step with
// cmake/QxEmbed.cmake.
struct EmbeddedEntry {
  const char* type;
  const unsigned char* data;
  std::uint64_t size;
  std::int32_t id;
  std::int32_t reserved;
};
static_assert(sizeof(EmbeddedEntry) == 32);

}  // namespace

extern "C" {
// Weak: a module without embedded data has no such section.
extern const EmbeddedEntry __start_qx_embedded[] __attribute__((weak, visibility("hidden")));
extern const EmbeddedEntry __stop_qx_embedded[] __attribute__((weak, visibility("hidden")));
}

namespace plat {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameType(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || Upper(a[i]) != Upper(b[i])) return false;
  }
  return b[i] == '\0';
}

}  // namespace

EmbeddedData FindEmbeddedData(std::string_view type, int id) {
  const EmbeddedEntry* begin = __start_qx_embedded;
  const EmbeddedEntry* end = __stop_qx_embedded;
  if (!begin || !end) return {};
  for (const EmbeddedEntry* e = begin; e < end; ++e) {
    if (e->id == id && SameType(type, e->type)) return {e->data, static_cast<std::size_t>(e->size)};
  }
  return {};
}

std::string LoadResourceString(unsigned) { return {}; }

}  // namespace plat

int LoadString(HMODULE, unsigned, char* buffer, int bufferMax) {
  if (buffer && bufferMax > 0) buffer[0] = '\0';
  return 0;
}
