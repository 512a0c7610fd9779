#pragma once
// Typed reading and writing over an IBStream in a chosen byte order (little-endian by
// default). Every read reports false, and leaves its output unchanged, when the stream gives
// fewer bytes than the value needs.
#include "platform/vst3/base.h"

namespace Vst {

enum ByteOrder : int16 { kLittleEndian = 0, kBigEndian = 1 };

class IBStreamer {
 public:
  explicit IBStreamer(IBStream* stream, int16 byteOrder = kLittleEndian) : stream_(stream), byteOrder_(byteOrder) {}

  IBStream* getStream() const { return stream_; }
  int16 getByteOrder() const { return byteOrder_; }
  void setByteOrder(int16 byteOrder) { byteOrder_ = byteOrder; }

  bool writeInt8(int8 v) { return writeValue(&v, 1); }
  bool writeInt8u(uint8 v) { return writeValue(&v, 1); }
  bool writeInt16(int16 v) { return writeValue(&v, 2); }
  bool writeInt16u(uint16 v) { return writeValue(&v, 2); }
  bool writeInt32(int32 v) { return writeValue(&v, 4); }
  bool writeInt32u(uint32 v) { return writeValue(&v, 4); }
  bool writeInt64(int64 v) { return writeValue(&v, 8); }
  bool writeInt64u(uint64 v) { return writeValue(&v, 8); }
  bool writeFloat(float v) { return writeValue(&v, 4); }
  bool writeDouble(double v) { return writeValue(&v, 8); }
  bool writeBool(bool v) { return writeInt8u(v ? 1 : 0); }

  bool readInt8(int8& v) { return readValue(&v, 1); }
  bool readInt8u(uint8& v) { return readValue(&v, 1); }
  bool readInt16(int16& v) { return readValue(&v, 2); }
  bool readInt16u(uint16& v) { return readValue(&v, 2); }
  bool readInt32(int32& v) { return readValue(&v, 4); }
  bool readInt32u(uint32& v) { return readValue(&v, 4); }
  bool readInt64(int64& v) { return readValue(&v, 8); }
  bool readInt64u(uint64& v) { return readValue(&v, 8); }
  bool readFloat(float& v) { return readValue(&v, 4); }
  bool readDouble(double& v) { return readValue(&v, 8); }
  bool readBool(bool& v);

  // Bytes as they are; the count actually moved.
  int32 writeRaw(const void* buffer, int32 size);
  int32 readRaw(void* buffer, int32 size);

  int64 seek(int64 pos, int32 mode);
  int64 tell();

 private:
  bool writeValue(const void* value, int32 size);
  bool readValue(void* value, int32 size);

  IBStream* stream_;
  int16 byteOrder_;
};

}  // namespace Vst
