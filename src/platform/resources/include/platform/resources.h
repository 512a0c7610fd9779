#pragma once
// Data compiled into the binary (see qx_embed in cmake/QxEmbed.cmake), found by type and
// numeric id within the module that carries it, and the string-resource table, which the
// deliverables carry empty.
#include <cstddef>
#include <string>
#include <string_view>

typedef void* HMODULE;

namespace plat {

// A zero byte follows the data (not counted in size), so text data can be read as a C string.
struct EmbeddedData {
  const unsigned char* data = nullptr;  // null when not found
  std::size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// The data of type (letter case ignored, as resource types are) and id, linked into the module
// that calls this; none when absent.
EmbeddedData FindEmbeddedData(std::string_view type, int id);

// The text of string resource id: always empty.
std::string LoadResourceString(unsigned id);

}  // namespace plat

// Copies string resource id into buffer and returns its length: always 0 with an empty text.
// buffer may be null when bufferMax is 0.
int LoadString(HMODULE module, unsigned id, char* buffer, int bufferMax);
