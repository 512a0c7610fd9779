#pragma once
// The one complex FFT: in place, iterative radix 2, decimation in time, over separate arrays of
// real and imaginary parts.
#include <cstdint>

// Direction 1: forward, scaled by 1/count; any other value: inverse, unscaled. The count must be
// 0 or a power of two; any other count (or a null array) leaves the data alone and returns false.
bool Fft(int16_t direction, int32_t count, double* re, double* im);
// n for n below 2; otherwise the largest power of two not above n.
uint32_t FloorPowerOfTwo(uint32_t n);
