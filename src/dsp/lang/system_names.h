// Names the run-time assembler knows without a declaration; DSP code reads them as
// pre-declared scalars (unless it starts with the compatibility line).
#pragma once

namespace dsplang {

inline constexpr const char* kSystemNames[] = {
    "_CHANNEL_GATE_OFFSET", "_CHANNEL_TRIGGER_OFFSET", "_SAMPLE_POS_OFFSET", "_FRAME_POS_OFFSET",
    "_CHANNEL_MASK_OFFSET", "_CHANNEL_GLOBAL_ID_OFFSET", "_IS_POLY_PROCESS", "_PI", "_DPI", "_E",
    "_DE", "_SQRT2", "_DSQRT2"};

}  // namespace dsplang
