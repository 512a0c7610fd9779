/*
 * Reads and writes values through a host stream, reversing each value's bytes when the streamer's
 * byte order is big-endian. A value must fit the 8-byte buffer, and writeValue and readValue
 * succeed only when all size bytes move. The raw calls give 0 for a missing stream, a non-positive
 * size, a null buffer or a failed host call; seek and tell give -1 in those cases.
 */
#include "platform/vst3/streamer.h"

#include <algorithm>
#include <cstring>

namespace Vst {

bool IBStreamer::writeValue(const void* value, int32 size) {
  unsigned char bytes[8];
  std::memcpy(bytes, value, static_cast<size_t>(size));
  if (byteOrder_ == kBigEndian) std::reverse(bytes, bytes + size);  // the machine is little-endian
  return writeRaw(bytes, size) == size;
}

bool IBStreamer::readValue(void* value, int32 size) {
  unsigned char bytes[8];
  if (readRaw(bytes, size) != size) return false;
  if (byteOrder_ == kBigEndian) std::reverse(bytes, bytes + size);
  std::memcpy(value, bytes, static_cast<size_t>(size));
  return true;
}

bool IBStreamer::readBool(bool& v) {
  uint8 b;
  if (!readInt8u(b)) return false;
  // Any nonzero byte reads as true.
  v = b != 0;
  return true;
}

int32 IBStreamer::writeRaw(const void* buffer, int32 size) {
  if (!stream_ || size <= 0 || !buffer) return 0;
  int32 written = 0;
  if (stream_->write(const_cast<void*>(buffer), size, &written) != kResultTrue) return 0;
  return written;
}

int32 IBStreamer::readRaw(void* buffer, int32 size) {
  if (!stream_ || size <= 0 || !buffer) return 0;
  int32 read = 0;
  if (stream_->read(buffer, size, &read) != kResultTrue) return 0;
  // A count above size from the host is capped, e.g. 12 for a 4-byte request becomes 4, so
  // readValue never accepts more than it asked for.
  return std::clamp(read, 0, size);
}

int64 IBStreamer::seek(int64 pos, int32 mode) {
  int64 result = -1;
  if (!stream_ || stream_->seek(pos, mode, &result) != kResultTrue) return -1;
  return result;
}

int64 IBStreamer::tell() {
  int64 pos = -1;
  if (!stream_ || stream_->tell(&pos) != kResultTrue) return -1;
  return pos;
}

}  // namespace Vst
