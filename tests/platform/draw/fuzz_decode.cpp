// libFuzzer entry for the image decoders: any input must end in a bitmap or a failure status.
#include "platform/gdiplus.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<Gdiplus::Bitmap> b(Gdiplus::Bitmap::FromMemory(data, size));
  if (b->GetLastStatus() == Gdiplus::Ok) {
    if (b->GetWidth() == 0 || b->GetHeight() == 0) std::abort();
    Gdiplus::Color c;
    b->GetPixel(int(b->GetWidth()) - 1, int(b->GetHeight()) - 1, &c);
  } else if (b->GetWidth() != 0) {
    std::abort();
  }
  return 0;
}
