// PNG snapshot comparison for the drawing tests.
#pragma once

#include "platform/gdiplus.h"

#include <string>

namespace drawtest {

// Compares `bitmap` with fixtures/<name>.png: passes when no more than `maxBadPixels` pixels differ
// by more than `tolerance` in any channel. On failure (or a missing fixture) the bitmap is written
// beside the fixtures as <name>.actual.png. Returns an empty string on success, else what differs.
std::string CompareSnapshot(Gdiplus::Bitmap& bitmap, const std::string& name, int tolerance = 16, int maxBadPixels = 0);

}  // namespace drawtest
