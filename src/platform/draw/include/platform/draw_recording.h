// A recording back end for the drawing layer: a Graphics made on a DrawRecording (or one that a
// recording is attached to) logs every call with its arguments, one line per call, so drawing code
// can be tested without pixels. Numbers are written with %g, colours as 8 hex digits.
#pragma once

#include <string>
#include <vector>

namespace Gdiplus {
class Graphics;
}

namespace plat {

struct DrawRecording {
  std::vector<std::string> calls;
  void Clear() { calls.clear(); }
  // Every call on one line each, in order.
  std::string Text() const {
    std::string s;
    for (const auto& c : calls) s += c + "\n";
    return s;
  }
};

// Makes `g` log its calls into `recording` as well as drawing them (null stops the logging).
void RecordDrawing(Gdiplus::Graphics& g, DrawRecording* recording);

}  // namespace plat
