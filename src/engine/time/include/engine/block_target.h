#pragma once
// What one audio block renders into: the host's output buffers, the ASIO driver's channel buffers
// or the DirectSound stream's interleaved buffer. Views only: the buffers belong to the caller.
#include <algorithm>
#include <cstdint>

// The sources of audio blocks that the scheduler's block loop serves.
enum class TimeDevice { Host, Asio, DirectSound };

// One float buffer per channel, each with room for frameCount samples.
struct CChannelArrayView {
  float* const* channels = nullptr;
  int channelCount = 0;
  int frameCount = 0;

  // Null for a channel that is missing.
  float* Channel(int c) const { return channels && c >= 0 && c < channelCount ? channels[c] : nullptr; }
  // Zeros count samples of every channel from first on (clipped to the frames).
  void Silence(int first, int count) const {
    if (first < 0 || count <= 0 || first >= frameCount) return;
    const int n = std::min(count, frameCount - first);
    for (int c = 0; c < channelCount; ++c)
      if (float* ch = Channel(c)) std::fill(ch + first, ch + first + n, 0.0f);
  }
};

struct CBlockTarget {
  TimeDevice device = TimeDevice::Host;
  // Host: the host's output buffers (as many as the host audio output has channels), the slice's
  // first sample in them and whether the block replaces or adds to what they hold.
  float** hostOutputs = nullptr;
  int firstSample = 0;
  bool replace = true;
  // ASIO: the driver's output buffers.
  CChannelArrayView channels;
  // DirectSound: two signed 16-bit channels per frame.
  int16_t* interleaved = nullptr;

  static CBlockTarget Host(float** outputs, int firstSample, bool replace) {
    CBlockTarget t;
    t.device = TimeDevice::Host;
    t.hostOutputs = outputs;
    t.firstSample = firstSample;
    t.replace = replace;
    return t;
  }
  static CBlockTarget Asio(const CChannelArrayView& buffers) {
    CBlockTarget t;
    t.device = TimeDevice::Asio;
    t.channels = buffers;
    return t;
  }
  static CBlockTarget DirectSound(int16_t* buffer) {
    CBlockTarget t;
    t.device = TimeDevice::DirectSound;
    t.interleaved = buffer;
    return t;
  }
  // The channels the device's output section renders.
  int DeviceChannelCount() const { return device == TimeDevice::DirectSound ? 2 : channels.channelCount; }
};
