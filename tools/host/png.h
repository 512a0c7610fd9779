#pragma once
// PNG files of pictures the host takes (the editor's front panel).
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

// Premultiplied ARGB pixels, top row first; false with a one-line message in `error`.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, std::string& error);

}  // namespace qxhost
